// songgen: writes the built-in song catalogue (music, charts, week and free-play assets) from the
// recipe catalogue, or checks generated songs against their audio.

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "chart_writer.hpp"
#include "composer.hpp"
#include "ogg_codec.hpp"
#include "onset_check.hpp"
#include "recipe.hpp"
#include "synth.hpp"

namespace fs = std::filesystem;
using namespace songgen;

namespace {

constexpr float kInstQuality = 0.1f;
constexpr float kVoicesQuality = 0.1f;
constexpr unsigned kMaxJobs = 8;

const char* kUsage =
    "usage: songgen --catalogue FILE --out DIR [--only SLUG] [--jobs N]\n"
    "       songgen --check-onsets DIR\n"
    "  --catalogue FILE   the song recipes\n"
    "  --out DIR          the asset folder to write into\n"
    "  --only SLUG        write only this song's folder (e.g. paper-comet)\n"
    "  --jobs N           songs rendered at once (default: one per core, at most 8)\n"
    "  --check-onsets DIR check every chart under DIR/Songs against its vocal track\n";

// Written beside the target and renamed over it, so an interrupted run leaves no half file.
void WriteFile(const fs::path& path, const void* data, std::size_t size) {
  fs::create_directories(path.parent_path());
  fs::path tmp = path;
  tmp += ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out) throw std::runtime_error(tmp.string() + ": cannot write");
  }
  fs::rename(tmp, path);
}
void WriteText(const fs::path& path, const std::string& text) {
  WriteFile(path, text.data(), text.size());
}

std::uint32_t Serial(const SongRecipe& s, std::uint32_t track) {
  return static_cast<std::uint32_t>((s.seed * 2654435761u) ^ (track * 0x9E3779B9u));
}

void WriteSong(const SongRecipe& s, const fs::path& out) {
  Composition c = Compose(s);
  // Charts first: a song that cannot give playable charts is refused before any of it is written.
  std::vector<std::string> charts;
  for (Difficulty d : kDifficulties) charts.push_back(ChartJson(c, s, d));
  std::vector<float> inst = RenderInstrumental(c, s);
  std::vector<float> voices = RenderVocals(c, s);
  std::vector<unsigned char> instOgg =
      EncodeOgg(inst, 2, kSampleRate, kInstQuality, Serial(s, 1), s.name);
  inst.clear();
  inst.shrink_to_fit();
  std::vector<unsigned char> voicesOgg =
      EncodeOgg(voices, 1, kSampleRate, kVoicesQuality, Serial(s, 2), s.name + " (vocals)");
  WriteFile(out / (InstPath(s) + ".ogg"), instOgg.data(), instOgg.size());
  WriteFile(out / (VoicesPath(s) + ".ogg"), voicesOgg.data(), voicesOgg.size());
  for (std::size_t i = 0; i < charts.size(); ++i)
    WriteText(out / (ChartPath(s, kDifficulties[i]) + ".json"), charts[i]);
}

int Generate(const std::string& cataloguePath, const fs::path& out, const std::string& only,
             unsigned jobs) {
  Catalogue cat = LoadCatalogue(cataloguePath);
  std::vector<const SongRecipe*> todo;
  for (const SongRecipe& s : cat.songs)
    if (only.empty() || s.slug == only || s.dirName == only) todo.push_back(&s);
  if (todo.empty()) {
    std::cerr << "songgen: no song \"" << only << "\" in " << cataloguePath << "\n";
    return 2;
  }
  std::atomic<std::size_t> next{0};
  std::mutex errorsLock;
  std::vector<std::string> errors;
  auto worker = [&] {
    for (std::size_t i = next++; i < todo.size(); i = next++) {
      try {
        WriteSong(*todo[i], out);
      } catch (const std::exception& e) {
        std::lock_guard<std::mutex> lock(errorsLock);
        errors.push_back(todo[i]->name + ": " + e.what());
      }
    }
  };
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < std::min<std::size_t>(jobs, todo.size()); ++t)
    threads.emplace_back(worker);
  for (std::thread& t : threads) t.join();
  if (!errors.empty()) {
    for (const std::string& e : errors) std::cerr << "songgen: " << e << "\n";
    return 1;
  }
  if (only.empty()) {
    for (int w = 0; w < kWeekCount; ++w)
      WriteText(out / ("Weeks/Week" + std::to_string(w) + ".json"), WeekJson(cat, w));
    for (std::size_t i = 0; i < cat.songs.size(); ++i)
      WriteText(out / ("Freeplay/" + std::to_string(i + 1) + ".json"),
                FreePlayCardJson(cat.songs[i]));
    WriteText(out / "Freeplay/AllFreePlaySongs.json", AllFreePlaySongsJson(cat));
    WriteText(out / "Menus/StoryWeeks.json", StoryWeeksJson(cat));
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string catalogue, out, only, check;
  unsigned jobs = std::clamp(std::thread::hardware_concurrency(), 1u, kMaxJobs);
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::cerr << "songgen: " << arg << " needs a value\n" << kUsage;
        std::exit(2);
      }
      return argv[++i];
    };
    if (arg == "--catalogue")
      catalogue = value();
    else if (arg == "--out")
      out = value();
    else if (arg == "--only")
      only = value();
    else if (arg == "--check-onsets")
      check = value();
    else if (arg == "--jobs") {
      std::string v = value();
      char* end = nullptr;
      long n = std::strtol(v.c_str(), &end, 10);
      if (*end != '\0' || n < 1 || n > 64) {
        std::cerr << "songgen: --jobs needs a number from 1 to 64, got \"" << v << "\"\n";
        return 2;
      }
      jobs = static_cast<unsigned>(n);
    } else if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return 0;
    } else {
      std::cerr << "songgen: unknown option \"" << arg << "\"\n" << kUsage;
      return 2;
    }
  }
  try {
    if (!check.empty()) return CheckOnsets(check, std::cout) == 0 ? 0 : 1;
    if (catalogue.empty() || out.empty()) {
      std::cerr << kUsage;
      return 2;
    }
    return Generate(catalogue, out, only, jobs);
  } catch (const std::exception& e) {
    std::cerr << "songgen: " << e.what() << "\n";
    return 1;
  }
}
