#include "platform/core/frame_pacer.hpp"

#include <algorithm>
#include <cmath>

namespace arrowsong {

FramePacer::FramePacer(double refreshSeconds)
    : refresh_(refreshSeconds > 0 ? refreshSeconds : 1.0 / 60.0) {}

void FramePacer::Presented(double workSeconds, double presentSeconds, double presentedAt) {
  work_[next_] = std::max(0.0, workSeconds);
  next_ = (next_ + 1) % kWindow;
  if (presentSeconds >= kWaitedSeconds) {
    // A present that waited for the display returns on its refreshes, a whole number of periods
    // after the last one; one that is merely slow (pixels copied to a window server, say) returns
    // anywhere, and pacing on it would only slow the frames down.
    const double periods = (presentedAt - lastRefresh_) / refresh_;
    const bool onRefresh = lastRefresh_ > 0 && periods > 0.5 &&
                           std::abs(periods - std::round(periods)) * refresh_ <= kPhaseSeconds;
    // Displays run a little off their nominal rate (and a window server's stand-in for vsync
    // more so): the period follows what consecutive refreshes show.
    if (onRefresh && std::round(periods) == 1)
      refresh_ += kPeriodFollow * ((presentedAt - lastRefresh_) - refresh_);
    lastRefresh_ = presentedAt;
    waitedInARow_ = onRefresh ? std::min(waitedInARow_ + 1, kFramesToTrust) : 0;
  } else {
    // Late for a refresh (the display took the frame at once) or no vsync at all. The phase carries
    // on from the last refresh seen.
    waitedInARow_ = 0;
  }
}

double FramePacer::workEstimate() const { return *std::max_element(work_.begin(), work_.end()); }

double FramePacer::typicalWork() const {
  std::array<double, kWindow> sorted = work_;
  std::nth_element(sorted.begin(), sorted.begin() + kWindow / 2, sorted.end());
  return sorted[kWindow / 2];
}

double FramePacer::NextStart() const {
  // Work that takes longer than a refresh gets no wait: the present would block anyway.
  const double lead = std::min(workEstimate() + kMarginSeconds, refresh_);
  return lastRefresh_ + refresh_ - lead;
}

}  // namespace arrowsong
