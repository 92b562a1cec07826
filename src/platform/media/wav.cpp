/*
 * Turns RIFF/WAVE bytes into float samples, and writes a clip as 16-bit PCM. DecodeWav walks the
 * chunks up to the first data chunk, has ReadFormat refuse every encoding Sample cannot convert,
 * and then converts one sample at a time, so Sample needs no error path. Input that breaks these
 * rules ends in a std::runtime_error, not in a partial clip. WriteWav builds the whole file in
 * memory before it opens the target, so a clip it refuses leaves an existing file untouched.
 */
#include "platform/media/wav.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <optional>
#include <stdexcept>

namespace arrowsong {
namespace {

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatFloat = 3;
constexpr uint16_t kFormatExtensible = 0xFFFE;

// Both readers put the value together byte by byte, low byte first, so neither the pointer's
// alignment nor the machine's byte order matters.
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t U32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

struct Format {
  uint16_t tag = 0;
  int channels = 0;
  uint32_t sampleRate = 0;
  int blockAlign = 0;
  int bits = 0;
};

Format ReadFormat(std::span<const uint8_t> body) {
  if (body.size() < 16) throw std::runtime_error("fmt chunk is too short");
  Format f;
  f.tag = U16(&body[0]);
  f.channels = U16(&body[2]);
  f.sampleRate = U32(&body[4]);
  f.blockAlign = U16(&body[12]);
  f.bits = U16(&body[14]);
  if (f.tag == kFormatExtensible) {
    // The real format is the first two bytes of the sub-format GUID.
    if (body.size() < 26) throw std::runtime_error("extensible fmt chunk is too short");
    // Replaces the tag, so the checks below and Sample see the real encoding.
    f.tag = U16(&body[24]);
  }
  if (f.tag != kFormatPcm && f.tag != kFormatFloat)
    throw std::runtime_error("unsupported WAV encoding " + std::to_string(f.tag) +
                             " (only PCM and 32-bit float)");
  if (f.channels != 1 && f.channels != 2)
    throw std::runtime_error(std::to_string(f.channels) +
                             " channels (only mono and stereo are supported)");
  // The upper limit also keeps the rate within the int that the clip stores it in.
  if (f.sampleRate == 0 || f.sampleRate > 1'000'000)
    throw std::runtime_error("implausible sample rate " + std::to_string(f.sampleRate));
  const bool intOk =
      f.tag == kFormatPcm && (f.bits == 8 || f.bits == 16 || f.bits == 24 || f.bits == 32);
  const bool floatOk = f.tag == kFormatFloat && f.bits == 32;
  if (!intOk && !floatOk)
    throw std::runtime_error("unsupported " + std::string(f.tag == kFormatPcm ? "PCM" : "float") +
                             " sample size of " + std::to_string(f.bits) + " bits");
  // Samples must be packed without padding, because DecodeWav steps through them by `bits / 8`.
  // Stereo at 24 bits has to declare 6; 8 is refused. The match also proves the block size is not
  // zero before DecodeWav divides by it.
  if (f.blockAlign != f.channels * f.bits / 8)
    throw std::runtime_error("block size " + std::to_string(f.blockAlign) +
                             " does not match the channels and sample size");
  return f;
}

float Sample(const uint8_t* p, const Format& f) {
  switch (f.bits) {
    // 8-bit WAV samples are unsigned with silence at 128: 0 becomes -1, and 255 becomes 127/128.
    case 8: return (static_cast<int>(p[0]) - 128) / 128.0f;
    case 16: return static_cast<int16_t>(U16(p)) / 32768.0f;
    case 24: {
      // Placed in the top of a 32-bit word so the sign comes along.
      const uint32_t raw = static_cast<uint32_t>(p[0]) << 8 | static_cast<uint32_t>(p[1]) << 16 |
                           static_cast<uint32_t>(p[2]) << 24;
      // Bytes FF FF FF make the word FFFFFF00, which is -256, and so -1/8388608, the smallest
      // negative 24-bit step.
      return static_cast<float>(static_cast<int32_t>(raw) / 2147483648.0);
    }
    default:
      if (f.tag == kFormatFloat) {
        float v;
        const uint32_t raw = U32(p);
        // Copies the bits, since a cast would convert the integer's value instead.
        std::memcpy(&v, &raw, sizeof v);
        // A NaN or infinity would poison every sum it joins in the mixer.
        return std::isfinite(v) ? v : 0.0f;
      }
      return static_cast<float>(static_cast<int32_t>(U32(p)) / 2147483648.0);
  }
}

}  // namespace

// The RIFF size in bytes 4 to 7 is not checked; DecodeWav goes by the bytes it really has.
bool LooksLikeWav(std::span<const uint8_t> bytes) {
  return bytes.size() >= 12 && std::memcmp(bytes.data(), "RIFF", 4) == 0 &&
         std::memcmp(bytes.data() + 8, "WAVE", 4) == 0;
}

AudioClip DecodeWav(std::span<const uint8_t> bytes, const DecodeStopAsked& stop) {
  if (!LooksLikeWav(bytes)) throw std::runtime_error("not a RIFF/WAVE file");
  std::optional<Format> format;
  std::optional<std::span<const uint8_t>> data;
  size_t at = 12;
  // Ends at the first data chunk, so the fmt chunk has to come before it and anything after it
  // goes unread.
  while (at < bytes.size() && !data) {
    if (bytes.size() - at < 8)
      throw std::runtime_error("truncated WAV file (partial chunk header)");
    const uint8_t* header = bytes.data() + at;
    const uint32_t size = U32(header + 4);
    at += 8;
    // Compared with what remains, not as `at + size`, so a huge declared size cannot overflow the
    // sum.
    if (size > bytes.size() - at)
      throw std::runtime_error("truncated WAV file: the '" +
                               std::string(reinterpret_cast<const char*>(header), 4) +
                               "' chunk declares " + std::to_string(size) + " bytes but only " +
                               std::to_string(bytes.size() - at) + " remain");
    const std::span<const uint8_t> body = bytes.subspan(at, size);
    if (std::memcmp(header, "fmt ", 4) == 0) {
      format = ReadFormat(body);
    } else if (std::memcmp(header, "data", 4) == 0) {
      data = body;
    }
    // A chunk of 5 bytes moves on by 6. If the last chunk lacks its pad byte, `at` lands one past
    // the end, which simply ends the loop.
    at += size + (size & 1);  // chunks are padded to an even length
  }
  if (!data) throw std::runtime_error("truncated WAV file: no data chunk");
  if (!format) throw std::runtime_error("WAV file has no fmt chunk before its data");
  if (data->size() % static_cast<size_t>(format->blockAlign) != 0)
    throw std::runtime_error("truncated WAV file: the data ends inside a frame");

  AudioClip clip;
  clip.sampleRate = static_cast<int>(format->sampleRate);
  clip.channels = format->channels;
  const size_t width = static_cast<size_t>(format->bits / 8);
  // Comes before the resize, so that a length refused here costs no memory for samples.
  RequireClipLength(static_cast<int64_t>(data->size() / static_cast<size_t>(format->blockAlign)),
                    clip.sampleRate);
  // Counts the samples of all channels, interleaved as in the file: 400 bytes of 16-bit stereo are
  // 100 frames but 200 samples.
  const size_t count = data->size() / width;
  clip.samples.resize(count);
  constexpr size_t kChunk = size_t{1} << 20;
  for (size_t i = 0; i < count; ++i) {
    // Asks before the first sample and then once every 1048576, which keeps the check cheap in a
    // long clip.
    if (i % kChunk == 0) StopIfAsked(stop);
    clip.samples[i] = Sample(data->data() + i * width, *format);
  }
  return clip;
}

void WriteWav(const std::filesystem::path& path, const AudioClip& clip) {
  if (clip.channels != 1 && clip.channels != 2)
    throw std::runtime_error("cannot write " + path.string() + ": " +
                             std::to_string(clip.channels) + " channels");
  // Worked out in 64 bits so that the limit below sees the true size. The 36 are the header bytes
  // the RIFF size field counts: the 44 in front of the samples, less the first 8.
  const uint64_t dataBytes = static_cast<uint64_t>(clip.frames()) * clip.channels * 2;
  if (dataBytes > 0xFFFFFFFFull - 36)
    throw std::runtime_error("cannot write " + path.string() + ": too long for a WAV file");

  std::vector<uint8_t> out;
  out.reserve(44 + dataBytes);
  auto put16 = [&](uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
  };
  auto put32 = [&](uint32_t v) {
    put16(v & 0xFFFF);
    put16(v >> 16);
  };
  auto tag = [&](const char* t) { out.insert(out.end(), t, t + 4); };
  const uint32_t rate = static_cast<uint32_t>(clip.sampleRate);
  const uint32_t blockAlign = static_cast<uint32_t>(clip.channels) * 2;
  tag("RIFF");
  // One second of stereo at 48000 Hz has 192000 data bytes, so this field holds 192036 and the
  // file is 192044 bytes long.
  put32(static_cast<uint32_t>(36 + dataBytes));
  tag("WAVE");
  tag("fmt ");
  put32(16);
  put16(kFormatPcm);
  put16(static_cast<uint32_t>(clip.channels));
  put32(rate);
  put32(rate * blockAlign);
  put16(blockAlign);
  put16(16);
  tag("data");
  put32(static_cast<uint32_t>(dataBytes));
  const size_t count = static_cast<size_t>(clip.frames()) * clip.channels;
  for (size_t i = 0; i < count; ++i) {
    // Scaling by 32768 (and clipping the top) makes the reader's /32768 an exact inverse.
    const float s = std::isfinite(clip.samples[i]) ? clip.samples[i] : 0.0f;
    // 1.0 scales to 32768, one more than 16 bits hold, and is written as 32767; -1.0 fits exactly
    // as -32768.
    const long v = std::clamp(std::lround(s * 32768.0f), -32768L, 32767L);
    put16(static_cast<uint16_t>(static_cast<int16_t>(v)));
  }

  // Opening empties an existing file, so its old content is gone even if the write then fails.
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (!file)
    throw std::runtime_error("cannot write " + path.string() + ": " + std::strerror(errno));
  file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
  // Closing flushes what is still buffered; checking only afterwards also catches an error that
  // shows up then, such as a full disk.
  file.close();
  if (!file) throw std::runtime_error("cannot write " + path.string() + ": write failed");
}

}  // namespace arrowsong
