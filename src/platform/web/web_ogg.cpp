// The Ogg Vorbis reader of the browser build: libvorbis has no web build here, so stb_vorbis (a
// single-file decoder from Debian's libstb-dev) decodes the same files. The desktop reader, and
// the writer the song generator uses, are media/ogg.cpp.

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/media/audio_clip.hpp"
#include "platform/media/ogg.hpp"

#define STB_VORBIS_NO_STDIO
#define STB_VORBIS_NO_PUSHDATA_API
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Weverything"
#include <stb/stb_vorbis.h>
#pragma clang diagnostic pop

namespace arrowsong {
namespace {

// Turns a stb_vorbis error code into words for an exception. Three header faults share one
// message, and a code without a case of its own falls to the last line.
const char* VorbisError(int code) {
  switch (code) {
    case VORBIS_outofmem: return "out of memory";
    case VORBIS_unexpected_eof: return "read error";
    case VORBIS_invalid_setup:
    case VORBIS_invalid_first_page:
    case VORBIS_bad_packet_type: return "corrupt Vorbis header";
    case VORBIS_missing_capture_pattern: return "not an Ogg Vorbis stream";
    case VORBIS_invalid_stream_structure_version: return "unsupported Vorbis version";
    default: return "undecodable Ogg Vorbis data";
  }
}

// Deleter for unique_ptr, so the decoder is also closed when a check throws halfway through a
// decode.
struct Closer {
  void operator()(stb_vorbis* v) const { stb_vorbis_close(v); }
};

}  // namespace

AudioClip DecodeOgg(std::span<const uint8_t> bytes, bool* truncated, const DecodeStopAsked& stop) {
  const bool cut = !ogg_detail::EndsWithFinalPage(bytes);
  int error = 0;
  // The length parameter is an int: without the cap, a size above 0x7fffffff would not fit it. The
  // decoder reads the caller's memory in place, so the bytes must outlive it.
  std::unique_ptr<stb_vorbis, Closer> v(stb_vorbis_open_memory(
      bytes.data(), static_cast<int>(std::min<size_t>(bytes.size(), 0x7fffffff)), &error, nullptr));
  if (!v) {
    if (cut && bytes.size() >= 4)
      throw std::runtime_error(std::string("truncated Ogg file (") + VorbisError(error) + ")");
    throw std::runtime_error(VorbisError(error));
  }
  const stb_vorbis_info info = stb_vorbis_get_info(v.get());
  AudioClip clip;
  clip.channels = info.channels;
  clip.sampleRate = static_cast<int>(info.sample_rate);
  ogg_detail::CheckFormat(clip);
  const unsigned total = stb_vorbis_stream_length_in_samples(v.get());
  // The stream's stated length is checked before any decoding; stb_vorbis gives 0 when it cannot
  // tell.
  RequireClipLength(total, clip.sampleRate);
  // Only saves regrowth: a stated length of 2^26 frames or more reserves nothing, and the vector
  // grows as samples arrive.
  if (total > 0 && total < (1u << 26)) clip.samples.reserve(size_t{total} * clip.channels);
  // Room for 4096 frames of one or two channels; the request below asks for 4096 * channels
  // floats, so a higher channel count would overrun it.
  float buffer[4096 * 2];
  for (;;) {
    // The last argument counts floats but the result counts frames per channel: in stereo, 8192
    // floats asked for come back as n = 4096.
    const int n = stb_vorbis_get_samples_float_interleaved(v.get(), clip.channels, buffer,
                                                           4096 * clip.channels);
    if (n <= 0) break;
    for (int i = 0; i < n * clip.channels; ++i)
      clip.samples.push_back(std::isfinite(buffer[i]) ? buffer[i] : 0.0f);
    // The stated length may be absent or wrong, so the frames really decoded are checked after
    // each block, where a stop request is also noticed.
    RequireClipLength(clip.frames(), clip.sampleRate);
    StopIfAsked(stop);
  }
  ogg_detail::CheckDecoded(clip, cut, total != 0, truncated);
  return clip;
}

namespace {

class StbStreamDecoder final : public StreamDecoder {
 public:
  StbStreamDecoder(std::shared_ptr<const std::vector<uint8_t>> bytes, int channels)
      : bytes_(std::move(bytes)), channels_(channels) {
    int error = 0;
    v_.reset(stb_vorbis_open_memory(bytes_->data(),
                                    static_cast<int>(std::min<size_t>(bytes_->size(), 0x7fffffff)),
                                    &error, nullptr));
    if (!v_) throw std::runtime_error(VorbisError(error));
  }
  // The range check comes first because the cast to unsigned would turn a negative position into a
  // huge one.
  bool Seek(int64_t at) override {
    return at >= 0 && at <= 0x7fffffff && stb_vorbis_seek(v_.get(), static_cast<unsigned>(at)) != 0;
  }
  // Returns the frames written, fewer than asked when the stream ends or decoding stops. A request
  // for 10000 frames is read as 4096, 4096 and 1808.
  int64_t Read(float* out, int64_t frames) override {
    int64_t done = 0;
    while (done < frames) {
      const int want = static_cast<int>(std::min<int64_t>(frames - done, 4096));
      const int n = stb_vorbis_get_samples_float_interleaved(
          v_.get(), channels_, out + done * channels_, want * channels_);
      if (n <= 0) break;
      for (int i = 0; i < n * channels_; ++i) {
        float& x = out[done * channels_ + i];
        if (!std::isfinite(x)) x = 0.0f;
      }
      done += n;
    }
    return done;
  }

 private:
  // Declared before v_, so it is destroyed after it: the decoder reads from this memory.
  std::shared_ptr<const std::vector<uint8_t>> bytes_;
  std::unique_ptr<stb_vorbis, Closer> v_;
  int channels_;
};

}  // namespace

// Gives nullopt, not an exception, for null, cut-off or unopenable data. The decoder opened here
// only supplies the format and length.
std::optional<AudioClip> StreamOgg(std::shared_ptr<const std::vector<uint8_t>> bytes,
                                   double atLeastSeconds) {
  if (!bytes || !ogg_detail::EndsWithFinalPage(*bytes)) return std::nullopt;
  int error = 0;
  std::unique_ptr<stb_vorbis, Closer> v(stb_vorbis_open_memory(
      bytes->data(), static_cast<int>(std::min<size_t>(bytes->size(), 0x7fffffff)), &error,
      nullptr));
  if (!v) return std::nullopt;
  const stb_vorbis_info info = stb_vorbis_get_info(v.get());
  return ogg_detail::KeptClip<StbStreamDecoder>(
      std::move(bytes), info.channels, static_cast<int>(info.sample_rate),
      stb_vorbis_stream_length_in_samples(v.get()), atLeastSeconds);
}

// Throws on every call, before anything is created at the path.
void WriteOgg(const std::filesystem::path& path, const AudioClip&, float) {
  // Only the song generator writes Ogg, and it runs on the build machine.
  throw std::runtime_error("cannot write " + path.string() +
                           ": the browser build has no Vorbis encoder");
}

}  // namespace arrowsong
