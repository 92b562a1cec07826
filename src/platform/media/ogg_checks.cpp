// What the two Ogg Vorbis readers share, apart from their decoders (libvorbisfile on the desktop,
// stb_vorbis in the browser): the page walk that tells a cut file, and the rules a decoded clip
// must meet, with the same words for the same faults.

#include <cstring>
#include <stdexcept>
#include <string>

#include "platform/media/ogg.hpp"

namespace arrowsong {

bool LooksLikeOgg(std::span<const uint8_t> bytes) {
  return bytes.size() >= 4 && std::memcmp(bytes.data(), "OggS", 4) == 0;
}

namespace ogg_detail {

bool EndsWithFinalPage(std::span<const uint8_t> bytes) {
  size_t at = 0;
  bool lastWasFinal = false;
  while (at < bytes.size()) {
    constexpr size_t kHeader = 27;
    if (bytes.size() - at < kHeader || std::memcmp(bytes.data() + at, "OggS", 4) != 0) return false;
    const size_t segments = bytes[at + 26];
    if (bytes.size() - at < kHeader + segments) return false;
    size_t body = 0;
    for (size_t i = 0; i < segments; ++i) body += bytes[at + kHeader + i];
    const size_t page = kHeader + segments + body;
    if (bytes.size() - at < page) return false;
    lastWasFinal = (bytes[at + 5] & 0x04) != 0;
    at += page;
  }
  return lastWasFinal;
}

void CheckFormat(const AudioClip& clip) {
  if (clip.channels != 1 && clip.channels != 2)
    throw std::runtime_error(std::to_string(clip.channels) +
                             " channels (only mono and stereo are supported)");
  if (clip.sampleRate < 1) throw std::runtime_error("invalid sample rate");
}

void CheckDecoded(const AudioClip& clip, bool cut, bool announcedAudio, bool* truncated) {
  if (clip.samples.empty() && (cut || announcedAudio))
    throw std::runtime_error(cut ? "truncated Ogg Vorbis file: no complete audio page"
                                 : "Ogg Vorbis stream holds no audio");
  if (truncated) *truncated = cut;
}

}  // namespace ogg_detail
}  // namespace arrowsong
