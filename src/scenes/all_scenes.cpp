#include "scenes/all_scenes.hpp"

#include "art/art.hpp"
#include "scenes/gameplay_scene.hpp"

namespace arrowsong {

void InstallGame() {
  art::RegisterArtResources();
  RegisterGameplay();
}

std::string FirstScene() { return ""; }

}  // namespace arrowsong
