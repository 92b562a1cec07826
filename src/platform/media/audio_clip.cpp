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
  return AudioClip::LoadError(path, reason);
}

std::vector<uint8_t> ReadAll(const std::filesystem::path& path) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) throw FileError(path, "it is a directory");
  std::ifstream in(path, std::ios::binary);
  if (!in) throw FileError(path, std::strerror(errno));
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
  if (in.bad()) throw FileError(path, "read error");
  return bytes;
}

}  // namespace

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
  const std::vector<uint8_t> bytes = ReadAll(path);
  AudioClip decoded;
  bool truncated = false;
  try {
    decoded = Decode(bytes, stop, &truncated);
  } catch (const DecodeStopped&) {
    throw;
  } catch (const std::runtime_error& e) {
    throw FileError(path, e.what());
  }
  return Loaded(path, std::move(decoded), truncated);
}

std::shared_ptr<AudioClip> AudioClip::Loaded(const std::filesystem::path& path, AudioClip decoded,
                                             bool truncated) {
  if (truncated) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.2f", decoded.length());
    Debug::LogWarning("audio clip " + path.string() + " is truncated; only its first " + seconds +
                      " s will play");
  }
  decoded.name = path.stem().string();
  return std::make_shared<AudioClip>(std::move(decoded));
}

std::runtime_error AudioClip::LoadError(const std::filesystem::path& path,
                                        const std::string& reason) {
  return std::runtime_error("cannot load audio clip " + path.string() + ": " + reason);
}

}  // namespace arrowsong
