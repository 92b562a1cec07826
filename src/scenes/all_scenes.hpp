#pragma once

namespace arrowsong {

// Registers every scene builder of the game with the scene manager.
void RegisterAllScenes();

}  // namespace arrowsong
