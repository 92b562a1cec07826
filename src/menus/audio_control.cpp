#include "menus/audio_control.hpp"

#include "platform/media/audio_source.hpp"

namespace arrowsong {

void AudioControl::Start() {
  if (AudioControl* kept = instance.get(); kept && kept != this) {
    // A hidden keeper never runs, so the newcomer is what brings the music back.
    if (!kept->gameObject()->activeSelf()) kept->gameObject()->SetActive(true);
    GameObject::Destroy(gameObject());
    return;
  }
  instance = this;
  GameObject::DontDestroyOnLoad(gameObject());
  PlayMusic();
}

void AudioControl::OnEnable() {
  if (instance.get() == this) PlayMusic();
}

void AudioControl::PlayMusic() {
  if (auto* music = GetComponent<AudioSource>(); music && !music->isPlaying()) music->Play();
}

}  // namespace arrowsong
