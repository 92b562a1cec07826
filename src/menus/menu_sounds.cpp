/*
 * Hands the menus their click and theme clips from the game's shared sounds.
 */
#include "menus/menu_sounds.hpp"

#include "content/game_sounds.hpp"

namespace arrowsong {

std::shared_ptr<const AudioClip> MenuClickClip() { return SoundClip(GameSound::Click); }
std::shared_ptr<const AudioClip> MenuMusicClip() { return MenuThemeClip(); }

}  // namespace arrowsong
