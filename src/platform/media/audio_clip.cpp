/*
 * Turns the bytes of a WAV, Ogg Vorbis or MP3 file into an AudioClip and hands its frames back. A
 * clip either holds its decoded samples in memory or keeps an encoded stream with a silent lead in
 * front, and the reading code branches on which. LoadFile tries streaming first for Ogg data and
 * otherwise goes through Decode, which picks the decoder from the bytes. A ClipReader decodes a
 * stream one block at a time, and ReadFrames uses one to copy out a range.
 */
#include "platform/media/audio_clip.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <stdexcept>

#include "platform/core/log.hpp"
#include "platform/media/mp3.hpp"
#include "platform/media/ogg.hpp"
#include "platform/media/wav.hpp"

namespace arrowsong {
namespace {

std::runtime_error FileError(const std::filesystem::path& path, const std::string& reason) {
  return std::runtime_error("cannot load audio clip " + path.string() + ": " + reason);
}

std::vector<uint8_t> ReadAll(const std::filesystem::path& path) {
  std::error_code ec;
  // Tested before opening because on Linux a directory can open as a stream and fail only when
  // read. The error_code overload does not throw, so a failed check falls through to the open
  // below, which reports the reason.
  if (std::filesystem::is_directory(path, ec)) throw FileError(path, "it is a directory");
  std::ifstream in(path, std::ios::binary);
  if (!in) throw FileError(path, std::strerror(errno));
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
  if (in.bad()) throw FileError(path, "read error");
  return bytes;
}

}  // namespace

// A length of exactly the limit passes. A rate below 1 returns at once, which also keeps the
// division below from dividing by zero. A length of 3661 seconds prints as 1:01:01.
void RequireClipLength(int64_t frames, int rate) {
  if (rate < 1 || frames <= int64_t{kMaxClipMinutes} * 60 * rate) return;
  const int64_t seconds = frames / rate;
  char length[32];
  std::snprintf(length, sizeof length, "%lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
  throw std::runtime_error("the audio runs " + std::string(length) + " or more; tracks over " +
                           std::to_string(kMaxClipMinutes) + " minutes are refused");
}

void StopIfAsked(const DecodeStopAsked& stop) {
  if (stop && stop()) throw DecodeStopped();
}

// A frame is one sample for each channel, so 8 stereo samples are 4 frames. A stream's count
// includes its silent lead.
int64_t AudioClip::frames() const {
  if (stream) return leadFrames + streamFrames;
  return channels > 0 ? static_cast<int64_t>(samples.size()) / channels : 0;
}

// Uses capacity rather than size, so spare room in the vector counts too.
size_t AudioClip::StoredBytes() const {
  return stream ? stream->EncodedBytes() : samples.capacity() * sizeof(float);
}

// The result has `count` frames whatever the range, with silence where it falls outside the clip.
// For a 100-frame clip, from -2 and count 5 give first 0 and last 3, so clip frames 0 to 2 land at
// output frames 2 to 4.
std::vector<float> AudioClip::ReadFrames(int64_t from, int64_t count) const {
  const size_t ch = static_cast<size_t>(std::max(channels, 1));
  std::vector<float> out(static_cast<size_t>(std::max<int64_t>(count, 0)) * ch, 0.0f);
  const int64_t total = frames();
  const int64_t first = std::clamp<int64_t>(from, 0, total);
  const int64_t last = std::clamp<int64_t>(from + count, 0, total);
  if (first >= last) return out;
  if (!stream) {
    std::copy(samples.begin() + static_cast<ptrdiff_t>(first * ch),
              samples.begin() + static_cast<ptrdiff_t>(last * ch),
              out.begin() + static_cast<ptrdiff_t>((first - from) * ch));
    return out;
  }
  ClipReader reader(*this);
  for (int64_t f = first; f < last; ++f)
    std::copy_n(reader.Frame(f), ch, out.begin() + static_cast<ptrdiff_t>((f - from) * ch));
  return out;
}

// Keeps a pointer to the clip, which must outlive the reader. A clip held in memory needs no
// buffers or decoder.
ClipReader::ClipReader(const AudioClip& clip) : clip_(&clip) {
  if (!clip.stream) return;
  const size_t ch = static_cast<size_t>(clip.channels);
  silence_.assign(ch, 0.0f);
  block_.assign(static_cast<size_t>(kBlockFrames) * ch, 0.0f);
  decoder_ = clip.stream->Open();
  // The first block is decoded here, off the audio thread, so a song's first buffer is at hand.
  Fill(0);
}

ClipReader::~ClipReader() = default;
ClipReader::ClipReader(ClipReader&&) noexcept = default;
ClipReader& ClipReader::operator=(ClipReader&&) noexcept = default;

// For a stream the pointer holds only until a later call refills the block. For samples in memory
// `at` is not checked, so the caller must keep it inside the clip, as ReadFrames does by clamping.
const float* ClipReader::Frame(int64_t at) {
  const AudioClip& clip = *clip_;
  if (!clip.stream) return clip.samples.data() + at * clip.channels;
  if (at < clip.leadFrames) return silence_.data();
  if (at < blockStart_ || at >= blockStart_ + blockFrames_) Fill(at);
  // Still outside the block after Fill means the stream ended or could not be read there, so
  // silence is played.
  if (at >= blockStart_ + blockFrames_) return silence_.data();
  return block_.data() + (at - blockStart_) * clip.channels;
}

// Decodes the block that starts at `at` (a clip frame past the lead). A read straight on from the
// last block goes on where the decoder stands; anything else seeks it first.
void ClipReader::Fill(int64_t at) {
  const AudioClip& clip = *clip_;
  // The constructor's Fill(0) may fall inside the lead; with a lead of 100 it gives streamAt 0 and
  // blockStart_ 100.
  const int64_t streamAt = std::max<int64_t>(at - clip.leadFrames, 0);
  blockStart_ = clip.leadFrames + streamAt;
  // Emptied first, so the early returns below leave no stale frames that Frame could serve.
  blockFrames_ = 0;
  if (!decoder_ || streamAt >= clip.streamFrames) return;
  if (streamAt != decoderAt_) {
    // -1 means the decoder's position is unknown; it never equals a streamAt, so the next Fill
    // seeks again.
    decoderAt_ = decoder_->Seek(streamAt) ? streamAt : -1;
    if (decoderAt_ < 0) return;
  }
  const int64_t want = std::min(kBlockFrames, clip.streamFrames - streamAt);
  // One Read may give fewer frames than asked for, so it repeats until the block is full or
  // nothing more comes.
  while (blockFrames_ < want) {
    const int64_t n =
        decoder_->Read(block_.data() + blockFrames_ * clip.channels, want - blockFrames_);
    if (n <= 0) break;
    blockFrames_ += n;
  }
  decoderAt_ = blockFrames_ == want ? streamAt + blockFrames_ : -1;
}

double AudioClip::length() const {
  return sampleRate > 0 ? static_cast<double>(frames()) / sampleRate : 0.0;
}

std::shared_ptr<AudioClip> AudioClip::FromSamples(std::string name, int sampleRate, int channels,
                                                  std::vector<float> samples) {
  if (sampleRate < 1)
    throw std::invalid_argument("audio clip " + name + ": sample rate " +
                                std::to_string(sampleRate) + " is not positive");
  if (channels != 1 && channels != 2)
    throw std::invalid_argument("audio clip " + name + ": " + std::to_string(channels) +
                                " channels (only mono and stereo are supported)");
  // Only stereo can fail here: 5 samples leave a remainder of 1.
  if (samples.size() % static_cast<size_t>(channels) != 0)
    throw std::invalid_argument("audio clip " + name + ": " + std::to_string(samples.size()) +
                                " samples is not a whole number of stereo frames");
  auto clip = std::make_shared<AudioClip>();
  clip->name = std::move(name);
  clip->sampleRate = sampleRate;
  clip->channels = channels;
  clip->samples = std::move(samples);
  return clip;
}

AudioClip AudioClip::Decode(std::span<const uint8_t> bytes, const DecodeStopAsked& stop,
                            bool* truncated) {
  StopIfAsked(stop);
  AudioClip decoded;
  // Only the Ogg branch passes this flag on, so it is cleared here for the other formats.
  if (truncated) *truncated = false;
  if (LooksLikeWav(bytes)) {
    decoded = DecodeWav(bytes, stop);
  } else if (LooksLikeOgg(bytes)) {
    decoded = DecodeOgg(bytes, truncated, stop);
  } else if (LooksLikeMp3(bytes)) {
    decoded = DecodeMp3(bytes, stop);
  } else {
    throw std::runtime_error(bytes.empty() ? "the file is empty"
                                           : "not a WAV, Ogg Vorbis or MP3 file");
  }
  return decoded;
}

std::shared_ptr<AudioClip> AudioClip::LoadFile(const std::filesystem::path& path,
                                               const DecodeStopAsked& stop) {
  auto shared = std::make_shared<const std::vector<uint8_t>>(ReadAll(path));
  const std::vector<uint8_t>& bytes = *shared;
  StopIfAsked(stop);
  if (LooksLikeOgg(bytes)) {
    std::optional<AudioClip> streamed;
    try {
      streamed = StreamOgg(shared, kStreamFromSeconds);
    } catch (const std::runtime_error& e) {
      throw FileError(path, e.what());
    }
    // An empty result means the clip is not streamed, and it is decoded whole below.
    if (streamed) {
      streamed->name = path.stem().string();
      return std::make_shared<AudioClip>(std::move(*streamed));
    }
  }
  AudioClip decoded;
  bool truncated = false;
  try {
    // A stop request passes through unchanged, so the caller can tell it from a bad file, whose
    // error gains the path.
    decoded = Decode(bytes, stop, &truncated);
  } catch (const DecodeStopped&) {
    throw;
  } catch (const std::runtime_error& e) {
    throw FileError(path, e.what());
  }
  if (truncated) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.2f", decoded.length());
    Debug::LogWarning("audio clip " + path.string() + " is truncated; only its first " + seconds +
                      " s will play");
  }
  decoded.name = path.stem().string();
  return std::make_shared<AudioClip>(std::move(decoded));
}

}  // namespace arrowsong
