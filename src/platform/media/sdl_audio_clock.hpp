#pragma once
// The window's real-time clock. While the sound card plays, real time follows the card's playback
// clock, so notes scheduled in real time stay in step with what is heard; otherwise (a virtual
// device, or a card that stalled) it runs on the wall clock. Corrections are slewed, and the clock
// never steps back.

#include <functional>

#include "platform/core/time.hpp"
#include "platform/media/audio_device.hpp"

namespace arrowsong {

class AudioFollowingClock final : public Clock {
 public:
  // How far one frame may be stretched or shrunk to close the gap to the playback clock.
  static constexpr double kMaxSlew = 0.05;
  // A gap larger than this (a hitch, a device restart) is taken up by re-anchoring, not slewing.
  static constexpr double kRelockGap = 0.25;
  // The playback clock is considered stalled once it has not moved for this long.
  static constexpr double kStallSeconds = 0.1;

  explicit AudioFollowingClock(const AudioDevice& device);
  // For tests: both sources in seconds.
  AudioFollowingClock(std::function<double()> playback, std::function<double()> wall);

  double Tick() override;
  bool following() const { return locked_; }
  // While following: how far the card's clock has run ahead of the wall clock (negative: behind)
  // since it was locked on, and for how many wall seconds.
  double drift() const {
    return locked_ ? (lastPlayback_ - lockPlayback_) - (lastWall_ - lockWall_) : 0;
  }
  double followedSeconds() const { return locked_ ? lastWall_ - lockWall_ : 0; }

 private:
  std::function<double()> playback_, wall_;
  bool started_ = false;
  bool locked_ = false;
  double wallStart_ = 0;
  double lastWall_ = 0;      // wall seconds since start at the previous tick
  double out_ = 0;           // what the last tick returned
  double lastPlayback_ = 0;  // the device clock as last seen
  double playbackChangedAt_ = 0;
  double anchorOut_ = 0, anchorPlayback_ = 0;
  double lockWall_ = 0, lockPlayback_ = 0;
};

}  // namespace arrowsong
