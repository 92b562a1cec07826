#pragma once
// Song folders for the tests: a temporary folder, short generated tones, hand-made song folders
// in the game's format, and a listing of a folder tree to tell that nothing changed.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "platform/media/audio_clip.hpp"

namespace arrowsong::testing {

class TempFolder {
 public:
  TempFolder() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "arrowsong-songs-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline std::filesystem::path SongFixtures() {
  return std::filesystem::path(ARROWSONG_SOURCE_DIR) / "tests/fixtures/songs";
}

inline void WriteText(const std::filesystem::path& file, const std::string& text) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

inline std::string ReadText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A mono sine tone as 16-bit WAV.
inline void WriteTone(const std::filesystem::path& file, double seconds, int rate = 8000,
                      double hz = 440) {
  std::vector<float> samples(static_cast<std::size_t>(seconds * rate));
  for (std::size_t i = 0; i < samples.size(); ++i)
    samples[i] = 0.5f * static_cast<float>(std::sin(2 * M_PI * hz * i / rate));
  std::filesystem::create_directories(file.parent_path());
  WriteWav(file, *AudioClip::FromSamples("tone", rate, 1, std::move(samples)));
}

// A chart in the game's format: every entry in one player section.
inline std::string ChartJson(const std::string& title,
                             const std::vector<std::vector<float>>& entries) {
  std::string notes;
  for (const auto& e : entries) {
    if (!notes.empty()) notes += ", ";
    notes += '[' + std::to_string(e[0]) + ", " + std::to_string(e[1]) + ", " +
             std::to_string(e[2]) + ']';
  }
  return "{\"song\": {\"song\": \"" + title +
         "\", \"notes\": [{\"mustHitSection\": true, \"sectionNotes\": [" + notes + "]}]}}";
}

// A song folder without a manifest: the given charts (stem -> entries) and a tone as inst.wav.
inline void MakeSongFolder(const std::filesystem::path& dir, const std::string& title,
                           const std::vector<std::string>& difficulties, double seconds = 4,
                           const std::vector<std::vector<float>>& entries = {
                               {2100, 0, 0}, {2400, 1, 0}, {2700, 2, 200}, {3000, 3, 0}}) {
  for (const std::string& d : difficulties)
    WriteText(dir / (d + ".json"), ChartJson(title, entries));
  WriteTone(dir / "inst.wav", seconds);
}

// Every path under `root` with its size, to tell that a failed step left it as it was.
inline std::set<std::string> Tree(const std::filesystem::path& root) {
  std::set<std::string> out;
  std::error_code ec;
  if (!std::filesystem::exists(root, ec)) return out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root, ec)) {
    std::string line = std::filesystem::relative(e.path(), root).string();
    if (e.is_regular_file(ec)) line += ' ' + std::to_string(e.file_size(ec));
    out.insert(line);
  }
  return out;
}

}  // namespace arrowsong::testing
