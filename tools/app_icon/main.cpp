// Writes the page's home-screen icons from the game's own art: app_icon <folder> <size>...
// makes icon-<size>.png in the folder for every size asked for.
#include <cstdio>
#include <filesystem>
#include <string>

#include "art/art.hpp"
#include "platform/media/sdl_backend.hpp"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: app_icon <folder> <size>...\n");
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  for (int i = 2; i < argc; ++i) {
    int size = 0;
    try {
      size = std::stoi(argv[i]);
    } catch (const std::exception&) {}
    if (size < 16 || size > 4096) {
      std::fprintf(stderr, "app_icon: \"%s\" is not an icon size (16 to 4096)\n", argv[i]);
      return 2;
    }
    const auto file = dir / ("icon-" + std::to_string(size) + ".png");
    if (!arrowsong::WritePngFile(file, arrowsong::art::AppIcon(size))) {
      std::fprintf(stderr, "app_icon: could not write %s\n", file.string().c_str());
      return 1;
    }
  }
  return 0;
}
