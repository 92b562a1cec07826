#include "platform/core/frame_pacer.hpp"

#include <algorithm>

namespace arrowsong {

FramePacer::FramePacer(double refreshSeconds)
    : refresh_(refreshSeconds > 0 ? refreshSeconds : 1.0 / 60.0) {}

void FramePacer::Presented(double workSeconds, double presentSeconds, double presentedAt) {
  work_[next_] = std::max(0.0, workSeconds);
  next_ = (next_ + 1) % kWindow;
  if (presentSeconds >= kWaitedSeconds) {
    // It returned as the display took the frame: that is the refresh's phase.
    lastRefresh_ = presentedAt;
    waitedInARow_ = std::min(waitedInARow_ + 1, kFramesToTrust);
  } else {
    // Late for a refresh (the display took the frame at once) or no vsync at all. The phase carries
    // on from the last refresh seen.
    waitedInARow_ = 0;
  }
}

double FramePacer::workEstimate() const { return *std::max_element(work_.begin(), work_.end()); }

double FramePacer::NextStart() const {
  // Work that takes longer than a refresh gets no wait: the present would block anyway.
  const double lead = std::min(workEstimate() + kMarginSeconds, refresh_);
  return lastRefresh_ + refresh_ - lead;
}

}  // namespace arrowsong
