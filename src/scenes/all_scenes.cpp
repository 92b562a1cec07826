#include "scenes/all_scenes.hpp"

#include "art/art.hpp"

namespace arrowsong {

void InstallGame() { art::RegisterArtResources(); }

std::string FirstScene() { return ""; }

}  // namespace arrowsong
