/*
 * Pulls a clip through a Rubber Band stretcher and mixes the result into the caller's buffer.
 * Render takes what output is ready and, when there is none, has Feed hand in more of the clip at
 * the output rate. Restart resets the stretcher and sets both the read position and the count of
 * output frames to drop; Render and Feed carry these on from call to call. The block buffers get
 * their size once, in the constructor, and every transfer is cut to fit them.
 */
#include "platform/media/time_stretch.hpp"

#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "platform/media/voice_frames.hpp"

namespace arrowsong {

using RubberBand::RubberBandStretcher;

struct TimeStretch::Engine {
  RubberBandStretcher stretcher;
  Engine(int rate, int channels, double timeRatio)
      : stretcher(static_cast<size_t>(rate), static_cast<size_t>(channels),
                  RubberBandStretcher::OptionProcessRealTime |
                      RubberBandStretcher::OptionEngineFiner |
                      RubberBandStretcher::OptionWindowShort |
                      RubberBandStretcher::OptionChannelsTogether |
                      RubberBandStretcher::OptionThreadingNever,
                  timeRatio, 1.0) {}
};

TimeStretch::TimeStretch(int clipRate, int channels, int outputRate, double speed)
    : clipRate_(clipRate), channels_(channels), outputRate_(outputRate), speed_(speed) {
  // Written as a negated range so that a NaN speed is refused too.
  if (!(speed >= kMinSpeed && speed <= kMaxSpeed))
    throw std::invalid_argument("speed " + std::to_string(speed) + " is outside " +
                                std::to_string(kMinSpeed) + " to " + std::to_string(kMaxSpeed));
  if (clipRate < 1 || outputRate < 1)
    throw std::invalid_argument("a stretched clip needs positive sample rates");
  if (channels != 1 && channels != 2)
    throw std::invalid_argument("a stretched clip has 1 or 2 channels, not " +
                                std::to_string(channels));
  // The ratio is output length over input length: speed 2 gives 0.5, half as many frames.
  engine_ = std::make_unique<Engine>(outputRate, channels, 1.0 / speed);
  engine_->stretcher.setMaxProcessSize(kBlockFrames);
  startPad_ = static_cast<int64_t>(engine_->stretcher.getPreferredStartPad());
  startDelay_ = static_cast<int64_t>(engine_->stretcher.getStartDelay());
  // Both sides are allocated for mono as well, since Feed and Restart write both.
  for (int c = 0; c < 2; ++c) {
    in_[c].assign(kBlockFrames, 0.0f);
    out_[c].assign(kBlockFrames, 0.0f);
  }
  Restart(0);
}

TimeStretch::~TimeStretch() = default;

void TimeStretch::Restart(int64_t ticks) {
  RubberBandStretcher& s = engine_->stretcher;
  s.reset();
  // The buffers still hold the last block fed, and the start pad must be silence.
  std::fill(in_[0].begin(), in_[0].end(), 0.0f);
  std::fill(in_[1].begin(), in_[1].end(), 0.0f);
  float* planes[2] = {in_[0].data(), in_[1].data()};
  // A pad of 2500 frames goes in as 1024, 1024 and 452.
  for (int64_t left = startPad_; left > 0;) {
    const int n = static_cast<int>(std::min<int64_t>(left, kBlockFrames));
    s.process(planes, static_cast<size_t>(n), false);
    left -= n;
  }
  feed_ = ticks;
  discard_ = startDelay_;
}

// The clip at the output rate: each frame handed on moves `feed_` by the clip's rate, read as the
// mixer reads it.
void TimeStretch::Feed(const AudioClip& clip, ClipReader& reader, bool loop, int frames) {
  const VoiceFrames voice(clip, reader, loop, outputRate_);
  const int64_t n = voice.frames();
  const int64_t rate = outputRate_;
  for (int i = 0; i < frames; ++i, feed_ += clipRate_) {
    // Positions are clip frames times the output rate. For a 44100 Hz clip at 48000, two steps
    // make 88200 ticks: frame 1 and 40200/48000 of the way to frame 2. The modulo keeps that
    // remainder across the loop's seam.
    if (loop && n > 0 && feed_ >= n * rate) feed_ %= n * rate;
    const int64_t idx = feed_ / rate;
    // The sign is tested on `feed_` itself, because division rounds towards zero and would turn a
    // slightly negative position into frame 0.
    const StereoFrame f = feed_ < 0 || idx >= n ? StereoFrame{} : voice.At(idx, feed_ % rate);
    in_[0][i] = f.left;
    in_[1][i] = f.right;
  }
  float* planes[2] = {in_[0].data(), in_[1].data()};
  engine_->stretcher.process(planes, static_cast<size_t>(frames), false);
}

void TimeStretch::Render(const AudioClip& clip, ClipReader& reader, bool loop, float gain,
                         float* out, int frames) {
  RubberBandStretcher& s = engine_->stretcher;
  float* planes[2] = {out_[0].data(), out_[1].data()};
  int done = 0;
  while (done < frames) {
    const int available = s.available();
    if (available > 0) {
      // While dropping, no more than `discard_` is taken, so wanted output is not lost with it.
      // Dropped frames leave `done` alone: the caller still gets its full count.
      const int64_t want = discard_ > 0 ? discard_ : frames - done;
      const int take = static_cast<int>(std::min<int64_t>({available, want, kBlockFrames}));
      const int got = static_cast<int>(s.retrieve(planes, static_cast<size_t>(take)));
      if (got <= 0) break;
      if (discard_ > 0) {
        discard_ -= got;
        continue;
      }
      const float* right = channels_ == 2 ? out_[1].data() : out_[0].data();
      for (int i = 0; i < got; ++i) {
        out[2 * (done + i)] += out_[0][i] * gain;
        out[2 * (done + i) + 1] += right[i] * gain;
      }
      done += got;
      continue;
    }
    const size_t required = s.getSamplesRequired();
    // At least one frame, so that the loop moves on even when the stretcher asks for none; at most
    // a block, the size of `in_`. A larger need is met over several turns.
    Feed(clip, reader, loop, static_cast<int>(std::clamp<size_t>(required, 1, kBlockFrames)));
  }
}

}  // namespace arrowsong
