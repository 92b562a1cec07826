/*
 * Turns audio files or raw samples into shared clips. LoadFile reads the whole file into memory,
 * lets the first matching format check (WAV, then Ogg, then MP3) pick the decoder, and names the
 * clip after the file's stem. Failures to read or decode reach the caller as one runtime_error
 * that carries the path, while FromSamples reports bad arguments as invalid_argument.
 */
#include "platform/media/audio_clip.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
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
  // Some platforms open a directory without complaint and fail only on reading, so it is ruled out
  // first. If the query itself fails it returns false, and opening the file reports the reason.
  if (std::filesystem::is_directory(path, ec)) throw FileError(path, "it is a directory");
  std::ifstream in(path, std::ios::binary);
  if (!in) throw FileError(path, std::strerror(errno));
  // The extra parentheses keep this from being parsed as a function declaration.
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
  if (in.bad()) throw FileError(path, "read error");
  return bytes;
}

}  // namespace

// Samples are interleaved, so 96000 of them in stereo are 48000 frames, which at 48000 Hz last 1
// second. Zero channels give 0 instead of a division by zero.
int64_t AudioClip::frames() const {
  return channels > 0 ? static_cast<int64_t>(samples.size()) / channels : 0;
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
  // Relies on the channel check above to rule out a zero divisor. Mono always divides evenly, so
  // only stereo can fail here, for example with 5 samples.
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

std::shared_ptr<AudioClip> AudioClip::LoadFile(const std::filesystem::path& path) {
  const std::vector<uint8_t> bytes = ReadAll(path);
  AudioClip decoded;
  try {
    if (LooksLikeWav(bytes)) {
      decoded = DecodeWav(bytes);
    } else if (LooksLikeOgg(bytes)) {
      bool truncated = false;
      decoded = DecodeOgg(bytes, &truncated);
      if (truncated) {
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.2f", decoded.length());
        Debug::LogWarning("audio clip " + path.string() + " is truncated; only its first " +
                          seconds + " s will play");
      }
    } else if (LooksLikeMp3(bytes)) {
      decoded = DecodeMp3(bytes);
    } else {
      // Thrown inside the try so that the handler below adds the path to it as well.
      throw std::runtime_error(bytes.empty() ? "the file is empty"
                                             : "not a WAV, Ogg Vorbis or MP3 file");
    }
  } catch (const std::runtime_error& e) {
    throw FileError(path, e.what());
  }
  decoded.name = path.stem().string();
  return std::make_shared<AudioClip>(std::move(decoded));
}

}  // namespace arrowsong
