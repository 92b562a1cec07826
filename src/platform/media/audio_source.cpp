/*
 * Lets components play clips through the engine's single mixer. A source keeps only the id of its
 * current voice, 0 meaning none, and passes it along with each request. Play takes a new id and
 * Stop forgets it, while the listener's calls change settings shared by all voices.
 */
#include "platform/media/audio_source.hpp"

#include "platform/core/engine.hpp"
#include "platform/data/resources.hpp"

namespace arrowsong {
namespace {

Mixer& TheMixer() { return Engine::Get().audio().mixer(); }

// The loader is registered as a side effect of initialising this constant, so nothing has to call
// it.
[[maybe_unused]] const bool kClipLoader = [] {
  Resources::RegisterLoader<AudioClip>(
      [](const std::string& path) -> std::shared_ptr<const AudioClip> {
        auto file = Resources::Resolve(path, {".ogg", ".wav", ""});
        if (!file) return nullptr;
        return AudioClip::LoadFile(*file);
      });
  return true;
}();

}  // namespace

void AudioSource::Play() {
  // Stopping first keeps a source to one voice; with no clip set, Play only stops.
  Stop();
  if (clip) voice_ = TheMixer().Play(clip, volume, loop, static_cast<int>(group), false, speed);
}

void AudioSource::Seek(double seconds) {
  if (voice_) TheMixer().Seek(voice_, seconds);
}

void AudioSource::Stop() {
  // A source may outlive the engine and its mixer; the id is cleared either way.
  if (voice_ && Engine::Exists()) TheMixer().Stop(voice_);
  voice_ = 0;
}

bool AudioSource::isPlaying() const { return voice_ && TheMixer().IsPlaying(voice_); }

double AudioSource::time() const { return voice_ ? TheMixer().Position(voice_) : 0; }

double AudioSource::HeardTime(double at) const {
  return voice_ ? TheMixer().HeardPosition(voice_, at) : 0;
}

void AudioSource::SetVolume(float v) {
  // Kept in the field too, so the next Play starts at this volume.
  volume = v;
  if (voice_) TheMixer().SetVolume(voice_, v);
}

void AudioSource::OnEnable() {
  if (playOnAwake) Play();
}

void AudioListener::SetVolume(float volume) { TheMixer().SetListenerVolume(volume); }
float AudioListener::volume() { return TheMixer().ListenerVolume(); }
void AudioListener::SetGroupVolume(AudioGroup group, float volume) {
  TheMixer().SetGroupVolume(static_cast<int>(group), volume);
}
float AudioListener::groupVolume(AudioGroup group) {
  return TheMixer().GroupVolume(static_cast<int>(group));
}
void AudioListener::SetPause(bool paused) { TheMixer().SetPaused(paused); }
bool AudioListener::pause() { return TheMixer().Paused(); }

}  // namespace arrowsong
