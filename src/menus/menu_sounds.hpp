#pragma once
// The menus' sounds, synthesised once per run: a short click and a looping tune.

#include <memory>

#include "platform/media/audio_clip.hpp"

namespace arrowsong {

std::shared_ptr<const AudioClip> MenuClickClip();
std::shared_ptr<const AudioClip> MenuMusicClip();

}  // namespace arrowsong
