#include "platform/media/mixer.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>

#include "platform/media/voice_frames.hpp"

namespace arrowsong {
namespace {

__extension__ typedef __int128 Wide;

// Ended voices are remembered for a while so IsPlaying and Position stay answerable after the end;
// past this many the oldest are dropped, so one-shot sounds cannot pile up.
constexpr int64_t kEndedVoicesKept = 64;
// Far more than any device queues; keeps an ended voice's count from ever overflowing.
constexpr int64_t kPastEndCap = int64_t{1} << 40;

float ClampVolume(float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f; }

}  // namespace

Mixer::Mixer(int outputRate) : outputRate_(outputRate) {
  if (outputRate < 1)
    throw std::invalid_argument("mixer output rate " + std::to_string(outputRate) +
                                " is not positive");
  limiterHold_ = static_cast<float>(std::exp(-1.0 / (kLimitReleaseSeconds * outputRate)));
  voices_.reserve(32);
}

Mixer::Voice* Mixer::Find(VoiceId id) {
  for (Voice& v : voices_)
    if (v.id == id) return &v;
  return nullptr;
}

const Mixer::Voice* Mixer::Find(VoiceId id) const {
  for (const Voice& v : voices_)
    if (v.id == id) return &v;
  return nullptr;
}

VoiceId Mixer::Play(std::shared_ptr<const AudioClip> clip, float volume, bool loop, int group,
                    bool throughPause, double speed) {
  if (!(speed >= TimeStretch::kMinSpeed && speed <= TimeStretch::kMaxSpeed))
    throw std::invalid_argument("voice speed " + std::to_string(speed) + " is out of range");
  if (!clip || clip->channels < 1 || clip->sampleRate < 1) return 0;
  Voice v;
  v.speedMilli = std::llround(speed * kSpeedMilli);
  if (v.speedMilli != kSpeedMilli) {
    v.stretch = std::make_unique<TimeStretch>(clip->sampleRate, clip->channels, outputRate_,
                                              static_cast<double>(v.speedMilli) / kSpeedMilli);
    v.stretchInStep = true;
  }
  v.group = group >= 0 && group < kGroups ? group : 0;
  v.clip = std::move(clip);
  v.volume = ClampVolume(volume);
  v.loop = loop;
  v.throughPause = throughPause;
  v.lengthTicks = v.clip->frames() * outputRate_;
  v.reader = std::make_unique<ClipReader>(*v.clip);
  std::vector<Voice> dropped;
  {
    std::lock_guard lock(mutex_);
    v.id = nextId_++;
    if (nextId_ == 0) nextId_ = 1;
    if (v.lengthTicks == 0) {
      v.ended = true;
      v.endedOrder = ++endedCount_;
    }
    const VoiceId id = v.id;
    voices_.push_back(std::move(v));
    // Forgotten voices leave the lock before their clips are freed.
    auto old = std::stable_partition(voices_.begin(), voices_.end(), [&](const Voice& x) {
      return !x.ended || x.endedOrder > endedCount_ - kEndedVoicesKept;
    });
    std::move(old, voices_.end(), std::back_inserter(dropped));
    voices_.erase(old, voices_.end());
    return id;
  }
}

void Mixer::Stop(VoiceId id) {
  Voice release;  // its clip and stretch are let go once the lock is
  std::lock_guard lock(mutex_);
  auto it =
      std::find_if(voices_.begin(), voices_.end(), [&](const Voice& v) { return v.id == id; });
  if (it == voices_.end()) return;
  release = std::move(*it);
  voices_.erase(it);
}

void Mixer::StopAll() {
  std::vector<Voice> dropped;
  std::lock_guard lock(mutex_);
  dropped.swap(voices_);
  voices_.reserve(dropped.capacity());
}

bool Mixer::IsPlaying(VoiceId id) const {
  std::lock_guard lock(mutex_);
  const Voice* v = Find(id);
  return v && !v->ended;
}

double Mixer::Position(VoiceId id) const {
  std::lock_guard lock(mutex_);
  const Voice* v = Find(id);
  if (!v) return 0.0;
  return static_cast<double>(v->ticks) /
         (static_cast<double>(outputRate_) * static_cast<double>(v->clip->sampleRate));
}

double Mixer::HeardPosition(VoiceId id, double at) const {
  std::lock_guard lock(mutex_);
  const Voice* v = Find(id);
  if (!v) return 0.0;
  const double out = outputRate_;
  const double length = static_cast<double>(v->lengthTicks) / (out * v->clip->sampleRate);
  // Clip seconds per second heard.
  const double speed = static_cast<double>(v->speedMilli) / kSpeedMilli;
  // A real device plays what was just rendered only after the buffers queued before it.
  const double lag = queuedAhead_ ? static_cast<double>(lastChunk_ + queuedFrames_) / out : 0.0;
  if (queuedAhead_ && !v->carried) return -lag * speed;
  // An ended one-shot counts on through the frames taken since its end, so the lag drains and
  // its end is heard; otherwise it would stay a queue's length short of it for good.
  double heard = static_cast<double>(v->ticks) / (out * v->clip->sampleRate) +
                 static_cast<double>(v->framesPastEnd) / out * speed - lag * speed;
  if (stamped_ && !paused_) {
    double since = at - stamp_;
    // Past the buffer in hand the device has not said what it played: wait for its next callback.
    if (queuedAhead_) since = std::min(since, static_cast<double>(lastChunk_) / out);
    heard += since * speed;
  }
  return v->loop ? heard : std::min(heard, length);
}

void Mixer::StampNextRender(double seconds) {
  std::lock_guard lock(mutex_);
  stamp_ = seconds;
  stamped_ = true;
}

void Mixer::SetQueuedFrames(int64_t queuedFrames) {
  std::lock_guard lock(mutex_);
  queuedAhead_ = true;
  queuedFrames_ = std::max<int64_t>(0, queuedFrames);
}

void Mixer::SetVolume(VoiceId id, float volume) {
  std::lock_guard lock(mutex_);
  if (Voice* v = Find(id)) v->volume = ClampVolume(volume);
}

void Mixer::SetLoop(VoiceId id, bool loop) {
  std::lock_guard lock(mutex_);
  if (Voice* v = Find(id)) v->loop = loop;
}

void Mixer::Seek(VoiceId id, double seconds) {
  std::lock_guard lock(mutex_);
  Voice* v = Find(id);
  if (!v || v->lengthTicks == 0) return;
  const int64_t frames = v->clip->frames();
  const double wanted = std::isfinite(seconds) ? seconds * v->clip->sampleRate : 0.0;
  const int64_t frame = std::clamp<int64_t>(std::llround(std::max(0.0, wanted)), 0, frames);
  v->ticks = frame * outputRate_;
  if (v->ticks >= v->lengthTicks) {
    // At the very end: a one-shot has nothing left to play, a loop starts over.
    if (v->loop)
      v->ticks = 0;
    else {
      v->ticks = v->lengthTicks;
      if (!v->ended) {
        v->ended = true;
        v->endedOrder = ++endedCount_;
      }
      return;
    }
  }
  v->ended = false;
  v->endedOrder = 0;
  v->framesPastEnd = 0;
  v->ticksRemainder = 0;
  // A stretched voice starts its stretcher again from the new place at the next buffer.
  v->stretchInStep = false;
}

void Mixer::SetGroupVolume(int group, float volume) {
  if (group < 0 || group >= kGroups) return;
  std::lock_guard lock(mutex_);
  groupVolume_[group] = ClampVolume(volume);
}

float Mixer::GroupVolume(int group) const {
  if (group < 0 || group >= kGroups) return 0;
  std::lock_guard lock(mutex_);
  return groupVolume_[group];
}

void Mixer::SetListenerVolume(float volume) {
  std::lock_guard lock(mutex_);
  listenerVolume_ = ClampVolume(volume);
}

float Mixer::ListenerVolume() const {
  std::lock_guard lock(mutex_);
  return listenerVolume_;
}

void Mixer::SetPaused(bool paused) {
  std::lock_guard lock(mutex_);
  paused_ = paused;
}

bool Mixer::Paused() const {
  std::lock_guard lock(mutex_);
  return paused_;
}

int64_t Mixer::FramesRendered() const {
  std::lock_guard lock(mutex_);
  return framesRendered_;
}

void Mixer::Step(Voice& v, int64_t frames) {
  if (v.ended) {
    v.framesPastEnd = std::min(v.framesPastEnd + frames, kPastEndCap);
    return;
  }
  // Each output frame moves the clip on by its rate times its speed; below a tick is kept.
  const Wide scaled = Wide{frames} * v.clip->sampleRate * v.speedMilli + v.ticksRemainder;
  v.ticksRemainder = static_cast<int64_t>(scaled % kSpeedMilli);
  const Wide ticks = Wide{v.ticks} + scaled / kSpeedMilli;
  if (ticks < v.lengthTicks) {
    v.ticks = static_cast<int64_t>(ticks);
  } else if (v.loop) {
    v.ticks = static_cast<int64_t>(ticks % v.lengthTicks);
  } else {
    v.ticks = v.lengthTicks;
    v.ended = true;
    v.endedOrder = ++endedCount_;
    v.framesPastEnd = static_cast<int64_t>((ticks - v.lengthTicks) * kSpeedMilli /
                                           (Wide{v.clip->sampleRate} * v.speedMilli));
  }
}

void Mixer::Mix(Voice& v, float gain, float* out, int frames) {
  const VoiceFrames voice(*v.clip, *v.reader, v.loop, outputRate_);
  const int64_t n = voice.frames();
  const int64_t rate = outputRate_;
  const int64_t stepWhole = v.clip->sampleRate / rate;
  const int64_t stepRem = v.clip->sampleRate % rate;
  int64_t idx = v.ticks / rate;
  int64_t rem = v.ticks % rate;
  for (int i = 0; i < frames; ++i) {
    if (idx >= n) {
      if (!v.loop) break;
      idx %= n;
    }
    const StereoFrame f = voice.At(idx, rem);
    out[2 * i] += f.left * gain;
    out[2 * i + 1] += f.right * gain;
    idx += stepWhole;
    rem += stepRem;
    if (rem >= rate) {
      rem -= rate;
      ++idx;
    }
  }
}

void Mixer::Render(float* out, int frames) {
  if (!out || frames <= 0) return;
  std::memset(out, 0, sizeof(float) * 2 * static_cast<size_t>(frames));
  std::lock_guard lock(mutex_);
  framesRendered_ += frames;
  lastChunk_ = paused_ ? 0 : frames;
  for (Voice& v : voices_) {
    if (paused_ && !v.throughPause) continue;
    v.carried = true;
    const float gain = v.volume * groupVolume_[v.group] * (v.throughPause ? 1.0f : listenerVolume_);
    if (v.stretch) {
      // The stretcher runs even when silent, so it is in step when the voice is heard again.
      if (!v.stretchInStep) v.stretch->Restart(v.ticks);
      v.stretchInStep = true;
      if (!v.ended) v.stretch->Render(*v.clip, *v.reader, v.loop, gain, out, frames);
    } else if (!v.ended && gain > 0.0f) {
      Mix(v, gain, out, frames);
    }
    Step(v, frames);
  }
  Limit(out, frames);
}

// Both sides share one gain, so the stereo image holds while the level comes down. The gain drops
// on the frame that would pass the limit (no frame ever does) and recovers smoothly after it.
void Mixer::Limit(float* out, int frames) {
  float gain = limiterGain_;
  for (int i = 0; i < frames; ++i) {
    float& left = out[2 * i];
    float& right = out[2 * i + 1];
    if (!std::isfinite(left)) left = 0.0f;
    if (!std::isfinite(right)) right = 0.0f;
    gain = 1.0f - (1.0f - gain) * limiterHold_;
    const float peak = std::max(std::abs(left), std::abs(right)) * gain;
    if (peak > kLimitLevel) gain *= kLimitLevel / peak;
    if (gain < 1.0f) {
      left = std::clamp(left * gain, -kLimitLevel, kLimitLevel);
      right = std::clamp(right * gain, -kLimitLevel, kLimitLevel);
    }
  }
  limiterGain_ = gain;
}

void Mixer::Advance(int64_t frames) {
  if (frames <= 0) return;
  std::lock_guard lock(mutex_);
  framesRendered_ += frames;
  lastChunk_ = 0;
  for (Voice& v : voices_) {
    if (paused_ && !v.throughPause) continue;
    v.carried = true;
    v.stretchInStep = false;
    Step(v, frames);
  }
}

}  // namespace arrowsong
