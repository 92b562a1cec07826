#pragma once
// A voice's clip read at the output rate, for the mixer and for the time stretch, which hears the
// clip the same way before it stretches it. A position is a clip frame and a remainder below one
// frame, counted in output-rate ticks; one that falls between two clip frames is interpolated
// linearly between them. A mono clip is heard on both sides.

#include <cstdint>

#include "platform/media/audio_clip.hpp"

namespace arrowsong {

struct StereoFrame {
  float left = 0.0f;
  float right = 0.0f;
};

class VoiceFrames {
 public:
  // `reader` is the voice's own; `outputRate` is what the remainders are counted against.
  VoiceFrames(const AudioClip& clip, ClipReader& reader, bool loop, int64_t outputRate)
      : reader_(reader),
        frames_(clip.frames()),
        channels_(clip.channels),
        loop_(loop),
        rate_(outputRate) {}

  int64_t frames() const { return frames_; }

  // Clip frame `at` (0 <= at < frames()) and `rem` / rate of the way on: past a one-shot's last
  // frame the way leads to silence, past a loop's to its first.
  StereoFrame At(int64_t at, int64_t rem) const {
    // Both samples are taken before the next frame is asked for: the reader's pointer holds only
    // until its next call.
    const float* a = reader_.Frame(at);
    StereoFrame f{a[0], a[channels_ - 1]};
    if (rem != 0) {
      const int64_t next = at + 1 < frames_ ? at + 1 : (loop_ ? 0 : -1);
      const float t = static_cast<float>(rem) / static_cast<float>(rate_);
      const float* b = next >= 0 ? reader_.Frame(next) : nullptr;
      const float bl = b ? b[0] : 0.0f;
      const float br = b ? b[channels_ - 1] : 0.0f;
      f.left += (bl - f.left) * t;
      f.right += (br - f.right) * t;
    }
    return f;
  }

 private:
  ClipReader& reader_;
  const int64_t frames_;
  const int channels_;
  const bool loop_;
  const int64_t rate_;
};

}  // namespace arrowsong
