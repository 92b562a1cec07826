#include "scenes/all_scenes.hpp"

namespace arrowsong {

void InstallGame() {}

}  // namespace arrowsong
