#include "scenes/all_scenes.hpp"

namespace arrowsong {

void RegisterAllScenes() {}

}  // namespace arrowsong
