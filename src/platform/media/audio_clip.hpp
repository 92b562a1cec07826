#pragma once
// Decoded PCM audio: what a source plays and the mixer reads. Clips are immutable once shared, so
// the audio thread reads their samples without a lock.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace arrowsong {

// The longest track the game decodes. Every reader refuses a longer one as soon as it can tell,
// before it decodes the rest, so a small file that would unpack to hours of sound never fills the
// memory (a 10 MB Vorbis file of silence can hold two hours).
inline constexpr int kMaxClipMinutes = 20;
// Throws std::runtime_error once `frames` at `rate` pass kMaxClipMinutes.
void RequireClipLength(int64_t frames, int rate);

// Asked between chunks of a long decode; when it says yes the decode throws DecodeStopped.
using DecodeStopAsked = std::function<bool()>;
class DecodeStopped : public std::runtime_error {
 public:
  DecodeStopped() : std::runtime_error("decoding was stopped") {}
};
// Throws DecodeStopped when `stop` is set and says so.
void StopIfAsked(const DecodeStopAsked& stop);

struct AudioClip {
  std::string name;
  int sampleRate = 48000;      // frames per second
  int channels = 2;            // 1 or 2
  std::vector<float> samples;  // interleaved, -1..1

  int64_t frames() const;
  double length() const;  // seconds

  // Reads an Ogg Vorbis, WAV or MP3 file (recognised by its contents, not its extension). Throws
  // std::runtime_error naming the path and the reason when the file is missing, malformed or
  // longer than kMaxClipMinutes; DecodeStopped when `stop` asks.
  static std::shared_ptr<AudioClip> LoadFile(const std::filesystem::path& path,
                                             const DecodeStopAsked& stop = {});
  // The same from bytes already read; errors carry the reason only (the caller names the file).
  // `truncated` tells an Ogg file cut short, of which the audio before the cut is kept.
  static AudioClip Decode(std::span<const uint8_t> bytes, const DecodeStopAsked& stop = {},
                          bool* truncated = nullptr);
  // What LoadFile makes of a clip decoded from `path`: named after the file, a truncated one told
  // in the log. For a reader that decodes elsewhere (the browser decodes in a worker).
  static std::shared_ptr<AudioClip> Loaded(const std::filesystem::path& path, AudioClip decoded,
                                           bool truncated);
  // The error LoadFile throws when `path` cannot be read or decoded for `reason`.
  static std::runtime_error LoadError(const std::filesystem::path& path, const std::string& reason);
  // Throws std::invalid_argument for a rate below 1, a channel count other than 1 or 2, or a
  // sample count that is not a whole number of frames.
  static std::shared_ptr<AudioClip> FromSamples(std::string name, int sampleRate, int channels,
                                                std::vector<float> samples);
};

// 16-bit PCM WAV. Samples outside -1..1 are clipped. Throws std::runtime_error when the file cannot
// be written.
void WriteWav(const std::filesystem::path& path, const AudioClip& clip);
// Ogg Vorbis at a VBR quality from -0.1 (smallest) to 1.0 (best); the stream keeps the clip's exact
// length. Throws std::runtime_error when the encoder refuses the format or the file cannot be
// written.
void WriteOgg(const std::filesystem::path& path, const AudioClip& clip, float quality);

}  // namespace arrowsong
