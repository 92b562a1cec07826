#pragma once
// Our own software mixer. It reports exact playback positions, which the game's timing relies on:
// a voice's position is kept as an integer count, so a non-looping voice stops on exactly the
// output frame at which its clip's length has elapsed, whatever the clip's own rate.
//
// The mix never clips: a sum that would pass kLimitLevel is turned down by a limiter that catches a
// peak at once and lets go over kLimitReleaseSeconds; anything quieter passes untouched.
//
// Thread model: the audio thread calls Render; the main thread calls everything else. One mutex
// guards the voices; Render holds it only while mixing one buffer and never frees (finished voices
// keep their clip until the main thread drops them). A streamed clip is decoded on the audio thread
// as its voice reaches each block; its reader is made, and its first block decoded, by Play.

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/media/audio_clip.hpp"
#include "platform/media/time_stretch.hpp"

namespace arrowsong {

using VoiceId = uint32_t;  // 0 = none

class Mixer {
 public:
  static constexpr int kDefaultRate = 48000;
  // Voices belong to a group whose volume the player sets (effects, music).
  static constexpr int kGroups = 2;
  static constexpr float kLimitLevel = 0.8912509f;  // -1 dBFS
  static constexpr double kLimitReleaseSeconds = 0.15;

  explicit Mixer(int outputRate = kDefaultRate);

  // Starts the clip at its first frame. A null clip plays nothing and returns 0; an empty clip
  // returns a voice that has already ended. Volumes are clamped to 0..1. A voice that plays
  // `throughPause` (a button's click, the count-in's tick) is heard while a pause holds the rest
  // still and the listener's volume mutes them; its group's volume still applies.
  // A `speed` other than 1 (TimeStretch::kMinSpeed to kMaxSpeed, to a thousandth) plays the clip
  // that much faster with its pitch kept; its position and heard position are in the clip's own
  // seconds. At 1 the clip is mixed as it is, sample for sample. Throws std::invalid_argument for
  // a speed outside that range.
  VoiceId Play(std::shared_ptr<const AudioClip> clip, float volume, bool loop, int group = 0,
               bool throughPause = false, double speed = 1.0);
  void Stop(VoiceId id);
  void StopAll();
  bool IsPlaying(VoiceId id) const;
  // Seconds into the clip as of the last Render or Advance; a voice that ran to its end reports the
  // clip's length until it is forgotten (Stop, or once many newer voices have ended).
  double Position(VoiceId id) const;
  void SetVolume(VoiceId id, float volume);
  void SetLoop(VoiceId id, bool loop);
  // Moves a voice to `seconds` into its clip (clamped to the clip), on the clip's own frame nearest
  // it; an ended one-shot plays again from there. What the device queued before stays queued, so
  // the new place is heard once that has played, and the heard position moves on from it as ever.
  void Seek(VoiceId id, double seconds);

  // A group's volume (0..1) scales its voices from the next buffer on, playing ones included. A
  // group outside 0..kGroups-1 is ignored.
  void SetGroupVolume(int group, float volume);
  float GroupVolume(int group) const;

  void SetListenerVolume(float volume);
  float ListenerVolume() const;
  // Global pause: every position holds still while the device clock goes on (but those of voices
  // that play through it).
  void SetPaused(bool paused);
  bool Paused() const;

  // What the listener hears of a voice at `at` (seconds on the device's stamp clock): the position
  // as of the latest Render or Advance, less the audio still queued ahead of the ear, carried on
  // from that moment at one second a second (up to one buffer). Holds still while paused and stops
  // at a one-shot's end. A voice no buffer has carried yet reads as not yet started.
  double HeardPosition(VoiceId id, double at) const;
  // The device tells the clock when a buffer is taken (call just before Render or Advance).
  void StampNextRender(double seconds);
  // A real device plays a buffer only after `queuedFrames` already waiting; until a first call the
  // mixer is a virtual device, whose positions are heard the moment they are advanced.
  void SetQueuedFrames(int64_t queuedFrames);

  // Writes `frames` stereo frames (interleaved) at the output rate.
  void Render(float* out, int frames);
  // Moves positions and the clock exactly as Render would, producing no sound.
  void Advance(int64_t frames);
  // The device clock, in output frames; it runs during a pause too.
  int64_t FramesRendered() const;
  int OutputRate() const { return outputRate_; }

 private:
  struct Voice {
    VoiceId id = 0;
    std::shared_ptr<const AudioClip> clip;
    // Reads the clip's frames: in place for a clip in memory, decoding a streamed one as it goes.
    std::unique_ptr<ClipReader> reader;
    float volume = 1.0f;
    bool loop = false;
    int group = 0;
    bool throughPause = false;
    bool ended = false;
    // Position in clip frames, scaled by the output rate: each output frame adds the clip's rate,
    // so resampling never rounds and lengthTicks marks the end exactly.
    int64_t ticks = 0;
    int64_t lengthTicks = 0;
    int64_t endedOrder = 0;
    // Output frames the device has taken since a one-shot's last frame: its end is heard only
    // once the buffers queued after it have played too.
    int64_t framesPastEnd = 0;
    bool carried = false;  // a Render or Advance has moved it at least once
    // Thousandths of the clip's own speed, and what a step left over below one tick.
    int64_t speedMilli = kSpeedMilli;
    int64_t ticksRemainder = 0;
    // Only for a speed other than 1; out of step after an Advance, which moves no sound.
    std::unique_ptr<TimeStretch> stretch;
    bool stretchInStep = false;
  };
  static constexpr int64_t kSpeedMilli = 1000;

  Voice* Find(VoiceId id);
  const Voice* Find(VoiceId id) const;
  void ForgetOldEndedVoices();
  void Step(Voice& v, int64_t frames);
  void Mix(Voice& v, float gain, float* out, int frames);
  void Limit(float* out, int frames);

  const int outputRate_;
  mutable std::mutex mutex_;
  std::vector<Voice> voices_;
  VoiceId nextId_ = 1;
  float listenerVolume_ = 1.0f;
  std::array<float, kGroups> groupVolume_{1.0f, 1.0f};
  bool paused_ = false;
  int64_t framesRendered_ = 0;
  int64_t endedCount_ = 0;
  // The playback clock: when the latest buffer was taken, how long it was, and what waits ahead.
  double stamp_ = 0;
  bool stamped_ = false;
  bool queuedAhead_ = false;
  int64_t queuedFrames_ = 0;
  int64_t lastChunk_ = 0;
  // The limiter's gain, 1 when at rest, and how much of its distance from 1 it keeps per frame.
  float limiterGain_ = 1.0f;
  float limiterHold_ = 0.0f;
};

}  // namespace arrowsong
