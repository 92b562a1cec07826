#include "scenes/all_scenes.hpp"

#include "art/art.hpp"
#include "scenes/consent_scene.hpp"

namespace arrowsong {

void InstallGame() {
  art::RegisterArtResources();
  RegisterConsentScene();
}

std::string FirstScene() { return kConsentSceneName; }

}  // namespace arrowsong
