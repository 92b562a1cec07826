// libFuzzer target: the osu!mania beatmap reader on any text, and a set of the beatmap with itself.

#include <cstddef>
#include <cstdint>
#include <string>

#include "content/import_song.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    arrowsong::OsuBeatmap map = arrowsong::ReadOsuBeatmap(text, "fuzz.osu");
    (void)map.Stars();
    std::vector<arrowsong::OsuBeatmap> set{map, map};
    (void)arrowsong::SongFromOsuSet(std::move(set), {});
  } catch (const arrowsong::ImportError&) {
    // How the reader refuses a beatmap.
  }
  return 0;
}
