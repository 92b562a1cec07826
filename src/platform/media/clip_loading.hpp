#pragma once
// A song's music read and decoded without holding up the frames: on the desktop on a thread of
// its own; in the browser the page fetches the file and a worker decodes it
// (platform/web/web_clip_loading.cpp).

#include <filesystem>
#include <future>
#include <memory>

#include "platform/media/audio_clip.hpp"

namespace arrowsong {

// The clip AudioClip::LoadFile would make of `file`, once ready; its errors are LoadFile's.
std::shared_future<std::shared_ptr<AudioClip>> LoadClipInBackground(
    const std::filesystem::path& file);

}  // namespace arrowsong
