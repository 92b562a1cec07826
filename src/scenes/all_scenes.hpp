#pragma once

#include <string>

namespace arrowsong {

// Registers every scene builder, content loader, sprite and object template of the game.
void InstallGame();

// The scene the game starts in.
std::string FirstScene();

}  // namespace arrowsong
