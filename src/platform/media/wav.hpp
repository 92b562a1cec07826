#pragma once
// The RIFF/WAVE reader behind AudioClip::LoadFile.

#include <cstdint>
#include <span>
#include <string>

#include "platform/media/audio_clip.hpp"

namespace arrowsong {

bool LooksLikeWav(std::span<const uint8_t> bytes);
// Decodes PCM (8, 16, 24, 32-bit integer) or 32-bit float WAV data, mono or stereo, at any rate.
// Throws std::runtime_error with the reason (not the path; the caller adds it).
// Refuses data of more than kMaxClipMinutes before converting any of it.
AudioClip DecodeWav(std::span<const uint8_t> bytes, const DecodeStopAsked& stop = {});

}  // namespace arrowsong
