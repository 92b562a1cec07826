#pragma once
// The Ogg Vorbis reader behind AudioClip::LoadFile.

#include <cstdint>
#include <span>

#include "platform/media/audio_clip.hpp"

namespace arrowsong {

bool LooksLikeOgg(std::span<const uint8_t> bytes);
// Decodes a whole Vorbis stream, mono or stereo. Throws std::runtime_error with the reason (not the
// path; the caller adds it). A file cut short keeps the audio before the cut and sets `truncated`;
// one cut before any audio throws.
AudioClip DecodeOgg(std::span<const uint8_t> bytes, bool* truncated = nullptr);

}  // namespace arrowsong
