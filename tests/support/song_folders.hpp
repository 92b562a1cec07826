#pragma once
// Song folders for the tests: a temporary folder, short generated tones, hand-made song folders
// in the game's format, and a listing of a folder tree to tell that nothing changed.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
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

// Music long enough for every fixture's notes (an import refuses a note after the music ends).
inline constexpr double kToneSeconds = 6;

// A mono sine tone as 16-bit WAV.
inline void WriteTone(const std::filesystem::path& file, double seconds, int rate = 8000,
                      double hz = 440) {
  std::vector<float> samples(static_cast<std::size_t>(seconds * rate));
  for (std::size_t i = 0; i < samples.size(); ++i)
    samples[i] = 0.5f * static_cast<float>(std::sin(2 * M_PI * hz * i / rate));
  std::filesystem::create_directories(file.parent_path());
  WriteWav(file, *AudioClip::FromSamples("tone", rate, 1, std::move(samples)));
}

// A small Vorbis file whose last page says it holds `announcedSeconds` of audio, as a small file
// of long silence does: the decoder learns the length before it decodes anything.
inline void WriteLongOgg(const std::filesystem::path& file, double announcedSeconds) {
  // A tone long enough for several audio pages: the first one's granule sets where the stream
  // starts, the last one's where it ends.
  constexpr int kRate = 8000, kSeconds = 20;
  std::vector<float> tone(kRate * kSeconds);
  for (std::size_t i = 0; i < tone.size(); ++i)
    tone[i] = 0.5f * static_cast<float>(std::sin(2 * M_PI * 440 * i / kRate));
  std::filesystem::create_directories(file.parent_path());
  WriteOgg(file, *AudioClip::FromSamples("tone", kRate, 1, std::move(tone)), 0);
  std::ifstream in(file, std::ios::binary);
  std::string b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  std::size_t last = 0;
  for (std::size_t at = 0; at + 27 <= b.size();) {
    last = at;
    const std::size_t segments = static_cast<unsigned char>(b[at + 26]);
    std::size_t body = 0;
    for (std::size_t i = 0; i < segments; ++i) body += static_cast<unsigned char>(b[at + 27 + i]);
    at += 27 + segments + body;
  }
  const auto granule = static_cast<uint64_t>(announcedSeconds * kRate);
  for (int i = 0; i < 8; ++i) b[last + 6 + i] = static_cast<char>(granule >> (8 * i));
  // The page's checksum again: CRC-32, polynomial 0x04C11DB7, unreflected, over the page with
  // its checksum field zeroed.
  for (int i = 0; i < 4; ++i) b[last + 22 + i] = 0;
  uint32_t crc = 0;
  for (std::size_t i = last; i < b.size(); ++i) {
    crc ^= static_cast<uint32_t>(static_cast<unsigned char>(b[i])) << 24;
    for (int k = 0; k < 8; ++k) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
  }
  for (int i = 0; i < 4; ++i) b[last + 22 + i] = static_cast<char>(crc >> (8 * i));
  std::ofstream(file, std::ios::binary | std::ios::trunc) << b;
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
