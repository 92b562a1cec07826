// The game says whose work it ships: every library its binary links has an entry in
// THIRD_PARTY_NOTICES, and the notices and the licence are installed beside the game's data.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace arrowsong {
namespace {

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The sonames the binary asks the loader for (readelf's NEEDED entries).
std::vector<std::string> Needed(const std::string& binary) {
  std::vector<std::string> libs;
  FILE* pipe = popen(("readelf -d '" + binary + "'").c_str(), "r");
  if (!pipe) return libs;
  static const std::regex kNeeded(R"(\(NEEDED\).*\[(.+)\])");
  char line[512];
  while (fgets(line, sizeof line, pipe)) {
    std::cmatch m;
    if (std::regex_search(line, m, kNeeded)) libs.push_back(m[1]);
  }
  pclose(pipe);
  return libs;
}

TEST(ThirdPartyNotices, NameEveryLibraryTheGameLinks) {
  // Each library by its soname's stem, and how its entry in the notices names it. A library
  // linked that is not here fails the test until it has an entry in both.
  const std::map<std::string, std::string> kEntries = {
      {"libSDL2", "SDL 2"},
      {"libSDL2_ttf", "SDL_ttf"},
      {"libSDL2_image", "SDL_image"},
      {"libvorbisenc", "libvorbisenc"},
      {"libvorbisfile", "libvorbisfile"},
      {"libvorbis", "libvorbis"},
      {"libogg", "libogg"},
      {"libmpg123", "mpg123"},
      {"libzip", "libzip"},
      {"libsqlite3", "SQLite"},
      {"libsimdjson", "simdjson"},
      {"librubberband", "Rubber Band"},
  };
  // The C and C++ runtimes and the sanitizers' come with the compiler and the system.
  static const std::regex kSystem(
      R"((libc|libm|libstdc\+\+|libgcc_s|libasan|libubsan|ld-linux.*))");
  const std::string notices =
      ReadFile(std::filesystem::path(ARROWSONG_SOURCE_DIR) / "THIRD_PARTY_NOTICES");
  std::string entries;  // the notices' entry lines ("* SDL 2")
  std::istringstream lines(notices);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("* ", 0) == 0) entries += line + "\n";
  const std::vector<std::string> linked = Needed(ARROWSONG_BINARY);
  ASSERT_GT(linked.size(), 5u) << "readelf read nothing of " << ARROWSONG_BINARY;
  for (const std::string& lib : linked) {
    std::string stem = lib.substr(0, lib.find(".so"));
    if (stem.size() > 4 && stem.compare(stem.size() - 4, 4, "-2.0") == 0)
      stem.resize(stem.size() - 4);
    if (std::regex_match(stem, kSystem)) continue;
    const auto entry = kEntries.find(stem);
    if (entry == kEntries.end()) {
      ADD_FAILURE() << lib << " is linked and has no entry in THIRD_PARTY_NOTICES";
      continue;
    }
    EXPECT_NE(entries.find(entry->second), std::string::npos)
        << lib << ": no \"" << entry->second << "\" entry in THIRD_PARTY_NOTICES";
  }
}

TEST(ThirdPartyNotices, InstalledBesideTheDataWithTheLicence) {
  const std::filesystem::path data =
      std::filesystem::path(ARROWSONG_BINARY).parent_path() / "assets";
  for (const char* file : {"LICENSE", "THIRD_PARTY_NOTICES"}) {
    ASSERT_TRUE(std::filesystem::exists(data / file)) << data / file;
    EXPECT_EQ(ReadFile(data / file), ReadFile(std::filesystem::path(ARROWSONG_SOURCE_DIR) / file))
        << file << " beside the data is the source's";
  }
  EXPECT_NE(ReadFile(data / "LICENSE").find("GNU GENERAL PUBLIC LICENSE"), std::string::npos);
}

}  // namespace
}  // namespace arrowsong
