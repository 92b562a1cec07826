// libFuzzer target: the chart reader and its playability check, on any bytes.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "content/chart.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    const arrowsong::Root root = arrowsong::ReadChart(text);
    (void)arrowsong::ValidateChart(root);
  } catch (const arrowsong::JsonError&) {
    // The reader's one way of refusing text.
  }
  return 0;
}
