// libFuzzer target: the Ogg Vorbis reader on any bytes.

#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include "platform/media/ogg.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  if (!arrowsong::LooksLikeOgg(bytes)) return 0;
  try {
    bool truncated = false;
    (void)arrowsong::DecodeOgg(bytes, &truncated);
  } catch (const std::runtime_error&) {
    // How the reader refuses a file.
  }
  return 0;
}
