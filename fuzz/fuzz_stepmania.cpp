// libFuzzer target: the StepMania reader on any text; the first byte picks the .sm or the .ssc
// layout. It may only refuse with an ImportError.

#include <cstddef>
#include <cstdint>
#include <string>

#include "content/import_song.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  try {
    const bool ssc = data[0] & 1;
    (void)arrowsong::ReadStepManiaText(text, ssc ? "fuzz.ssc" : "fuzz.sm", ssc);
  } catch (const arrowsong::ImportError&) {}
  return 0;
}
