// libFuzzer target: the three content asset readers (week, free-play card, catalogue); the first
// byte picks the reader, the rest is the file.

#include <cstddef>
#include <cstdint>
#include <string>

#include "content/content_assets.hpp"
#include "platform/data/json_reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string json(reinterpret_cast<const char*>(data) + 1, size - 1);
  try {
    switch (data[0] % 3) {
      case 0: (void)arrowsong::ReadWeek(json, "fuzz"); break;
      case 1: (void)arrowsong::ReadFreePlaySong(json, "fuzz"); break;
      default: (void)arrowsong::ReadAllFreePlaySongs(json, "fuzz"); break;
    }
  } catch (const arrowsong::JsonError&) {
  } catch (const arrowsong::ContentError&) {}
  return 0;
}
