#include "scenes/all_scenes.hpp"

#include "art/art.hpp"
#include "scenes/consent_scene.hpp"
#include "scenes/free_play_mode_scene.hpp"
#include "scenes/game_modes_scene.hpp"
#include "scenes/gameplay_scene.hpp"
#include "scenes/main_scene.hpp"
#include "scenes/story_mode_scene.hpp"

namespace arrowsong {

void InstallGame() {
  art::RegisterArtResources();
  RegisterConsentScene();
  RegisterGameplay();
  RegisterMainScene();
  RegisterGameModesScene();
  RegisterStoryModeScene();
  RegisterFreePlayModeScene();
}

std::string FirstScene() { return kConsentSceneName; }

}  // namespace arrowsong
