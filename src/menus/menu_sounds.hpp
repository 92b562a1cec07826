#pragma once
// The menus' sounds, made by the song build: a button's click and the looping theme (null where
// the asset folder lacks them; a source with no clip stays silent).

#include <memory>

#include "platform/media/audio_clip.hpp"

namespace arrowsong {

std::shared_ptr<const AudioClip> MenuClickClip();
std::shared_ptr<const AudioClip> MenuMusicClip();

}  // namespace arrowsong
