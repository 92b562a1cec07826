#include "gameplay/song_clock.hpp"

#include <algorithm>
#include <cmath>

#include "platform/core/engine.hpp"
#include "platform/core/time.hpp"
#include "platform/media/audio_clip.hpp"

namespace arrowsong {

void SongClock::SetOffsets(double audioOffsetSeconds, double visualOffsetSeconds) {
  audioOffset_ = audioOffsetSeconds;
  visualOffset_ = visualOffsetSeconds;
}

void SongClock::SetTracks(Ref<AudioSource> inst, Ref<AudioSource> voices, bool vocalsDecide) {
  inst_ = std::move(inst);
  voices_ = std::move(voices);
  vocalsDecide_ = vocalsDecide;
}

void SongClock::Start() {
  running_ = true;
  clockFrame_ = -1;
  frameSongTime_ = kNotStarted;
}

void SongClock::Stop() { running_ = false; }

void SongClock::SeekTo(double chartSeconds) {
  // The tracks are heard the audio offset late: chart time t is heard at t + offset, the offset
  // being the player's seconds, so that many times the rate of the song's.
  const double heard = std::max(0.0, chartSeconds + audioOffset_ * rate_);
  for (const Ref<AudioSource>& track : {inst_, voices_})
    if (AudioSource* t = track.get()) t->Seek(heard);
  clockFrame_ = -1;
  frameSongTime_ = kNotStarted;
}

const AudioSource* SongClock::DecidingTrack() const {
  return vocalsDecide_ ? voices_.get() : inst_.get();
}

const AudioSource* SongClock::ClockTrack() const {
  const AudioSource* d = DecidingTrack();
  if (d && d->clip) return d;
  return inst_.get();
}

double SongClock::SongTimeAt(double stamp) const {
  if (std::isnan(stamp)) return songTime();
  if (!running_ || !Engine::Exists()) return kNotStarted;
  const AudioSource* track = ClockTrack();
  if (!track) return kNotStarted;
  return track->HeardTime(stamp) - audioOffset_ * rate_;
}

double SongClock::songTime() const {
  if (!running_ || !Engine::Exists()) return kNotStarted;
  // Read once a frame; the frame's real time is part of the key, since a read between frames
  // (a test, a tool) must not stand in for the frame that follows.
  if (clockFrame_ != Time::frameCount || clockRealTime_ != Time::realtimeSinceStartup) {
    clockFrame_ = Time::frameCount;
    clockRealTime_ = Time::realtimeSinceStartup;
    frameSongTime_ = std::max(frameSongTime_, SongTimeAt(Engine::Get().audio().Now()));
  }
  return frameSongTime_;
}

bool SongClock::AudioOver() const {
  const AudioSource* d = DecidingTrack();
  if (!d || !d->clip) return true;
  if (d->isPlaying()) return false;
  const double heard = d->HeardTime(Engine::Get().audio().Now());
  return heard <= 0 || heard >= d->clip->length() - 1e-6;
}

}  // namespace arrowsong
