#include "scenes/all_scenes.hpp"

#include "art/art.hpp"
#include "scenes/consent_scene.hpp"
#include "scenes/gameplay_scene.hpp"

namespace arrowsong {

void InstallGame() {
  art::RegisterArtResources();
  RegisterConsentScene();
  RegisterGameplay();
}

std::string FirstScene() { return kConsentSceneName; }

}  // namespace arrowsong
