#include "scenes/all_scenes.hpp"

#include "art/art.hpp"
#include "content/game_sounds.hpp"
#include "content/settings.hpp"
#include "platform/core/input.hpp"
#include "platform/core/ui.hpp"
#include "scenes/calibration_scene.hpp"
#include "scenes/consent_scene.hpp"
#include "scenes/free_play_mode_scene.hpp"
#include "scenes/game_modes_scene.hpp"
#include "scenes/gameplay_scene.hpp"
#include "scenes/main_scene.hpp"
#include "scenes/practice_scene.hpp"
#include "scenes/recent_plays_scene.hpp"
#include "scenes/settings_scene.hpp"
#include "scenes/story_mode_scene.hpp"
#include "screens/ui_manager.hpp"

namespace arrowsong {

void InstallGame() {
  art::RegisterArtResources();
  RegisterConsentScene();
  RegisterGameplay();
  RegisterMainScene();
  RegisterGameModesScene();
  RegisterStoryModeScene();
  RegisterFreePlayModeScene();
  RegisterPracticeScene();
  RegisterSettingsScene();
  RegisterCalibrationScene();
  RegisterRecentPlaysScene();
  // The player's volumes, bindings and window settings hold from the first scene on.
  settings::ApplyAll();
  // A pad pulled out mid-song leaves the player without controls: the song waits for them.
  Input::onPadRemoved = [](const Input::Pad&) { PauseForBackground(); };
  Focus::moved = [] { PlaySound(GameSound::Focus); };
}

std::string FirstScene() { return kConsentSceneName; }

}  // namespace arrowsong
