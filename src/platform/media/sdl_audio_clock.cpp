#include "platform/media/sdl_audio_clock.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

namespace arrowsong {
namespace {

double SteadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

AudioFollowingClock::AudioFollowingClock(const AudioDevice& device) : wall_(SteadySeconds) {
  // A virtual device keeps the wall clock's pace already (the window's runs on the monotonic
  // clock, as this one does): there is nothing to follow. A card that opens late is followed from
  // the moment it takes over.
  playback_ = [&device] {
    return device.IsVirtual() ? std::numeric_limits<double>::quiet_NaN() : device.PlaybackClock();
  };
}

AudioFollowingClock::AudioFollowingClock(std::function<double()> playback,
                                         std::function<double()> wall)
    : playback_(std::move(playback)), wall_(std::move(wall)) {}

double AudioFollowingClock::Tick() {
  const double nowWall = wall_();
  if (!started_) {
    started_ = true;
    wallStart_ = nowWall;
    if (playback_) {
      const double p = playback_();
      if (std::isfinite(p)) lastPlayback_ = p;
    }
    return out_ = 0;
  }
  const double w = nowWall - wallStart_;
  const double dw = std::max(0.0, w - lastWall_);
  lastWall_ = std::max(lastWall_, w);
  const double predicted = out_ + dw;

  bool alive = false;
  double estimate = 0;
  if (playback_) {
    const double p = playback_();
    if (std::isfinite(p) && p != lastPlayback_) {
      lastPlayback_ = p;
      playbackChangedAt_ = w;
    }
    const double sinceChange = w - playbackChangedAt_;
    alive = lastPlayback_ > 0 && sinceChange < kStallSeconds;
    // The device clock moves a buffer at a time; between buffers, time runs on at the wall's pace.
    estimate = lastPlayback_ + sinceChange;
  }
  if (!alive) {
    locked_ = false;
    return out_ = predicted;
  }
  if (!locked_) {
    locked_ = true;
    lockWall_ = w;
    lockPlayback_ = lastPlayback_;
    anchorOut_ = predicted;
    anchorPlayback_ = estimate;
    return out_ = predicted;
  }
  const double error = anchorOut_ + (estimate - anchorPlayback_) - predicted;
  if (std::abs(error) > kRelockGap) {
    anchorOut_ = predicted;
    anchorPlayback_ = estimate;
    return out_ = predicted;
  }
  const double step = dw + std::clamp(error, -kMaxSlew * dw, kMaxSlew * dw);
  return out_ += std::max(0.0, step);
}

}  // namespace arrowsong
