#include "menus/audio_cntrl.hpp"

#include "platform/media/audio_source.hpp"

namespace arrowsong {

void AudioCntrl::Start() {
  if (AudioCntrl* kept = instance.get(); kept && kept != this) {
    // A hidden keeper never runs, so the newcomer is what brings the music back.
    if (!kept->gameObject()->activeSelf()) kept->gameObject()->SetActive(true);
    GameObject::Destroy(gameObject());
    return;
  }
  instance = this;
  GameObject::DontDestroyOnLoad(gameObject());
  PlayMusic();
}

void AudioCntrl::OnEnable() {
  if (instance.get() == this) PlayMusic();
}

void AudioCntrl::PlayMusic() {
  if (auto* music = GetComponent<AudioSource>(); music && !music->isPlaying()) music->Play();
}

}  // namespace arrowsong
