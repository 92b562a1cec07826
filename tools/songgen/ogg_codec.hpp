#pragma once
// OGG Vorbis in and out, through the reference codec.

#include <cstdint>
#include <string>
#include <vector>

namespace songgen {

// Encodes interleaved float samples. The stream's serial number is fixed by the caller so that the
// same samples always give the same bytes. Throws std::runtime_error on failure.
std::vector<unsigned char> EncodeOgg(const std::vector<float>& interleaved, int channels,
                                     int sampleRate, float quality, std::uint32_t serial,
                                     const std::string& title);

struct DecodedAudio {
  int sampleRate = 0;
  int channels = 0;
  std::vector<float> mono;         // channels averaged
  std::vector<float> interleaved;  // as stored
};
DecodedAudio DecodeOggFile(const std::string& path);

}  // namespace songgen
