#include "scenes/all_scenes.hpp"

#include "art/art.hpp"

namespace arrowsong {

void InstallGame() { art::RegisterArtResources(); }

}  // namespace arrowsong
