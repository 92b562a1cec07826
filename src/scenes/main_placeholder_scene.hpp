#pragma once
// A plain title scene with the game's name, standing in for "Main" until the menus are built.

namespace arrowsong {

inline constexpr const char* kMainSceneName = "Main";

// Registers "Main" unless a real title scene already is.
void RegisterMainPlaceholderScene();

}  // namespace arrowsong
