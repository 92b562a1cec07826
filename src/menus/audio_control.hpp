#pragma once
// Keeps the menu music playing across scene changes. There is one music object per run: a
// newcomer that finds one already kept removes itself and brings the kept one back if a song had
// hidden it. The object's AudioSource should not play on awake: the keeper starts it, so a
// newcomer never sounds.

#include "platform/core/object.hpp"

namespace arrowsong {

class AudioControl : public Component {
 public:
  // The gameplay scene finds the music object by this tag to hide it while a song plays.
  static constexpr const char* kMenuMusicTag = "MenuMusic";

  static inline Ref<AudioControl> instance;

  void Start() override;
  // The kept object plays its music whenever it is shown again.
  void OnEnable() override;

 private:
  void PlayMusic();
};

}  // namespace arrowsong
