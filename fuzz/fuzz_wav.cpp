// libFuzzer target: the WAV reader on any bytes.

#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include "platform/media/wav.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  if (!arrowsong::LooksLikeWav(bytes)) return 0;
  try {
    (void)arrowsong::DecodeWav(bytes);
  } catch (const std::runtime_error&) {
    // How the reader refuses a file.
  }
  return 0;
}
