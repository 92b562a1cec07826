/*
 * Runs the load on its own thread and shares its clip or exception.
 */
#include "platform/media/clip_loading.hpp"

namespace arrowsong {

std::shared_future<std::shared_ptr<AudioClip>> LoadClipInBackground(
    const std::filesystem::path& file) {
  // Letting go of the last copy blocks until the load ends.
  return std::async(std::launch::async, [file] { return AudioClip::LoadFile(file); }).share();
}

}  // namespace arrowsong
