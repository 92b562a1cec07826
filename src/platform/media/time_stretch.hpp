#pragma once
// A clip played faster or slower with its pitch kept, for the mixer's voices at a speed other than
// 1: Rubber Band's R3 engine in real-time mode, with its short window (a third of the standard
// window's cost, and the pitch just as exact).
//
// The output is aligned with the clip: the stretcher's start pad is fed and its start delay
// dropped, so output frame k (counted from a Restart at clip frame f) is the clip heard at frame
// f + k * speed * clipRate / outputRate, exactly where the mixer's position says it is. The
// stretcher always runs at the output rate: a clip at another rate is brought to it on the way in
// by the same linear interpolation the mixer uses for a clip at speed 1.
//
// Thread model: made and destroyed on the main thread (it allocates); Render and Restart run on the
// audio thread and never allocate.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/media/audio_clip.hpp"

namespace arrowsong {

class TimeStretch {
 public:
  // The speeds a voice may play at; 1 never needs a stretch.
  static constexpr double kMinSpeed = 0.25;
  static constexpr double kMaxSpeed = 4.0;
  // Frames handed to the stretcher, or taken from it, at once.
  static constexpr int kBlockFrames = 1024;

  // Throws std::invalid_argument for a speed outside kMinSpeed..kMaxSpeed, a rate below 1 or a
  // channel count other than 1 or 2.
  TimeStretch(int clipRate, int channels, int outputRate, double speed);
  ~TimeStretch();
  TimeStretch(const TimeStretch&) = delete;
  TimeStretch& operator=(const TimeStretch&) = delete;

  double speed() const { return speed_; }
  // Output frames the stretcher holds back: fed as its start pad and dropped from its output.
  int64_t startDelayFrames() const { return startDelay_; }

  // From now on the output starts at `ticks`, the mixer's count of a voice's position (clip frames
  // times the output rate): a voice's start, or where it is after a jump.
  void Restart(int64_t ticks);
  // Adds `frames` stretched stereo frames (interleaved), times `gain`, to `out`, reading `clip`
  // (through the voice's `reader`) on from where the last call left off: past its end a one-shot
  // reads silence, a loop its start.
  void Render(const AudioClip& clip, ClipReader& reader, bool loop, float gain, float* out,
              int frames);

 private:
  struct Engine;
  void Feed(const AudioClip& clip, ClipReader& reader, bool loop, int frames);

  std::unique_ptr<Engine> engine_;
  const int clipRate_;
  const int channels_;
  const int outputRate_;
  const double speed_;
  int64_t startDelay_ = 0;
  int64_t startPad_ = 0;
  int64_t feed_ = 0;     // where in the clip the next frame handed to the stretcher is, in ticks
  int64_t discard_ = 0;  // output frames still to drop after a Restart
  std::vector<float> in_[2], out_[2];
};

}  // namespace arrowsong
