#pragma once

namespace arrowsong {

// Registers every scene builder, content loader, sprite and object template of the game.
void InstallGame();

}  // namespace arrowsong
