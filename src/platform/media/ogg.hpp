#pragma once
// The Ogg Vorbis reader behind AudioClip::LoadFile.

#include <cstdint>
#include <span>

#include "platform/media/audio_clip.hpp"

namespace arrowsong {

bool LooksLikeOgg(std::span<const uint8_t> bytes);
// Decodes a whole Vorbis stream, mono or stereo. Throws std::runtime_error with the reason (not the
// path; the caller adds it), before decoding it all when the stream runs over kMaxClipMinutes. A
// file cut short keeps the audio before the cut and sets `truncated`; one cut before any audio
// throws.
AudioClip DecodeOgg(std::span<const uint8_t> bytes, bool* truncated = nullptr,
                    const DecodeStopAsked& stop = {});

// For the readers (the desktop's and the browser's): the checks they share.
namespace ogg_detail {
// Walks the pages from the start: true when they fill the file exactly and the last one closes
// its stream. A download or copy cut short fails this even where the decoder copes.
bool EndsWithFinalPage(std::span<const uint8_t> bytes);
// One clip is mono or stereo at a rate; throws with the reason otherwise.
void CheckFormat(const AudioClip& clip);
// After decoding: throws when nothing came out of a file that was `cut` or whose header
// `announcedAudio`; otherwise says in `truncated` whether it was cut.
void CheckDecoded(const AudioClip& clip, bool cut, bool announcedAudio, bool* truncated);
}  // namespace ogg_detail

}  // namespace arrowsong
