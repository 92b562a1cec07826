#pragma once
// The MP3 (MPEG audio) reader behind AudioClip::LoadFile, through libmpg123.

#include <cstdint>
#include <span>

#include "platform/media/audio_clip.hpp"

namespace arrowsong {

// An ID3 tag or an MPEG audio frame header at the start.
bool LooksLikeMp3(std::span<const uint8_t> bytes);
// Decodes a whole MPEG audio stream (layer I, II or III), mono or stereo, to float samples.
// Throws std::runtime_error with the reason (not the path; the caller adds it), as soon as the
// decoded audio passes kMaxClipMinutes.
AudioClip DecodeMp3(std::span<const uint8_t> bytes, const DecodeStopAsked& stop = {});

}  // namespace arrowsong
