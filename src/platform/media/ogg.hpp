#pragma once
// The Ogg Vorbis reader behind AudioClip::LoadFile.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "platform/media/audio_clip.hpp"

namespace arrowsong {

bool LooksLikeOgg(std::span<const uint8_t> bytes);
// Decodes a whole Vorbis stream, mono or stereo. Throws std::runtime_error with the reason (not the
// path; the caller adds it), before decoding it all when the stream runs over kMaxClipMinutes. A
// file cut short keeps the audio before the cut and sets `truncated`; one cut before any audio
// throws.
AudioClip DecodeOgg(std::span<const uint8_t> bytes, bool* truncated = nullptr,
                    const DecodeStopAsked& stop = {});

// A clip that keeps `bytes` encoded and decodes them as it plays, when the file is fit for that: a
// whole Vorbis stream (it ends on its final page) of one format, that runs `atLeastSeconds` or
// more. Otherwise nothing, and the caller decodes the file whole (which also says what is wrong
// with a damaged one). Throws std::runtime_error for a stream over kMaxClipMinutes.
std::optional<AudioClip> StreamOgg(std::shared_ptr<const std::vector<uint8_t>> bytes,
                                   double atLeastSeconds);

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

// A stream kept as the file's bytes; each reader gets a `Decoder` of its own, made from the bytes
// and the channel count.
template <class Decoder>
class KeptOgg final : public EncodedStream {
 public:
  KeptOgg(std::shared_ptr<const std::vector<uint8_t>> bytes, int channels)
      : bytes_(std::move(bytes)), channels_(channels) {}
  std::unique_ptr<StreamDecoder> Open() const override {
    return std::make_unique<Decoder>(bytes_, channels_);
  }
  size_t EncodedBytes() const override { return bytes_->size(); }

 private:
  std::shared_ptr<const std::vector<uint8_t>> bytes_;
  int channels_;
};

// The clip a whole stream of `frames` plays as, kept encoded; nothing when it is not mono or
// stereo or runs shorter than `atLeastSeconds`. Throws past kMaxClipMinutes.
template <class Decoder>
std::optional<AudioClip> KeptClip(std::shared_ptr<const std::vector<uint8_t>> bytes, int channels,
                                  int rate, int64_t frames, double atLeastSeconds) {
  if ((channels != 1 && channels != 2) || rate < 1 || frames <= 0) return std::nullopt;
  RequireClipLength(frames, rate);
  if (static_cast<double>(frames) < atLeastSeconds * rate) return std::nullopt;
  AudioClip clip;
  clip.channels = channels;
  clip.sampleRate = rate;
  clip.streamFrames = frames;
  clip.stream = std::make_shared<KeptOgg<Decoder>>(std::move(bytes), channels);
  return clip;
}

}  // namespace ogg_detail

}  // namespace arrowsong
