// The player's songs: importing a generated 1,000-note .sm and .osu (with a tiny track, so the
// figure is the chart's cost; a 3-minute track is timed on its own), and listing a folder of 500
// generated songs as free play does when it opens.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/harness.hpp"
#include "content/import_song.hpp"
#include "content/player_songs.hpp"
#include "menus/menu_manager.hpp"
#include "menus/my_songs_menu.hpp"
#include "platform/core/log.hpp"
#include "platform/core/scene.hpp"
#include "platform/media/audio_clip.hpp"

namespace {

namespace fs = std::filesystem;
using namespace arrowsong;

// A scratch folder for the whole run, removed at exit.
struct ScratchFolder {
  fs::path path;
  ScratchFolder() {
    std::string pattern = (fs::temp_directory_path() / "arrowsong-bench-XXXXXX").string();
    // mkdtemp overwrites the trailing X characters in place, so it needs a writable string, and
    // the folder's real name can be copied to path only after the call.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path = pattern;
  }
  ~ScratchFolder() {
    // The error_code overload keeps the destructor from throwing at exit; a failed removal just
    // leaves the folder behind.
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

const fs::path& Scratch() {
  // Created on the first call and destroyed at exit, so every generated file has to live below
  // this path to be cleaned up.
  static const ScratchFolder folder;
  return folder.path;
}

void Tone(const fs::path& file, double seconds, int rate, int channels) {
  // The cast rounds down to whole frames before multiplying by channels, so the interleaved buffer
  // never ends mid-frame: 0.05 s at 8000 Hz mono gives 400 samples.
  std::vector<float> s(static_cast<std::size_t>(seconds * rate) * channels);
  for (std::size_t i = 0; i < s.size(); ++i) s[i] = 0.3f * static_cast<float>(std::sin(i * 0.05));
  WriteWav(file, *AudioClip::FromSamples("tone", rate, channels, std::move(s)));
}

// 1,000 notes in 250 measures of four, with a tempo change every 20 measures and a stop every 16.
fs::path GeneratedSm() {
  const fs::path dir = Scratch() / "sm";
  fs::create_directories(dir);
  std::string text = "#TITLE:Bench Steps;\n#ARTIST:Bench;\n#MUSIC:music.wav;\n#OFFSET:-0.5;\n";
  text += "#BPMS:0=120";
  // Positions are in beats, four to a measure: m = 20 writes "80=130" and m = 240 writes
  // "960=240". The entry at beat 0 comes first, so each of these can start with a comma.
  for (int m = 20; m < 250; m += 20)
    text += ',' + std::to_string(m * 4) + '=' + std::to_string(120 + (m / 20) * 10);
  text += ";\n#STOPS:";
  // The first stop is "64=0.1" without a comma. Where 16 and 20 share a multiple, as at measure 80
  // (beat 320), a stop and a tempo change fall on the same beat.
  for (int m = 16; m < 250; m += 16)
    text += std::string(m > 16 ? "," : "") + std::to_string(m * 4) + "=0.1";
  text += ";\n#NOTES:dance-single::Hard:8:0,0,0,0,0:\n";
  const char* rows[] = {"1000", "0100", "0010", "0001", "2000", "0000", "3000", "0M00"};
  int notes = 0;
  for (int m = 0; notes < 1000; ++m) {
    if (m) text += ",\n";
    for (int r = 0; r < 8; ++r) {
      // Each measure writes all eight rows once, starting one row later than the measure before.
      // Five of them count as notes, so the tally reaches exactly 1000 after 200 measures.
      const char* row = rows[(m + r) % 8];
      text += std::string(row) + "\n";
      // '2' is looked for in the first column alone because no row in the table has one elsewhere;
      // a new row with a hold in another lane needs this test widened.
      if (row[0] == '1' || row[1] == '1' || row[2] == '1' || row[3] == '1' || row[0] == '2')
        ++notes;
    }
  }
  text += ";\n";
  std::ofstream(dir / "bench.sm") << text;
  Tone(dir / "music.wav", 0.05, 8000, 1);
  return dir / "bench.sm";
}

fs::path GeneratedOsu() {
  const fs::path dir = Scratch() / "osu";
  fs::create_directories(dir);
  std::string text =
      "osu file format v14\n\n[General]\nAudioFilename: audio.wav\nAudioLeadIn: 0\nMode: 3\n\n"
      "[Metadata]\nTitle:Bench Map\nArtist:Bench\nVersion:Dense\n\n[Difficulty]\nCircleSize:4\n"
      "OverallDifficulty:8\n\n[HitObjects]\n";
  for (int i = 0; i < 1000; ++i) {
    // Four lanes 128 wide, each x at its lane's centre: 64, 192, 320, 448, then 64 again.
    const int x = 64 + 128 * (i % 4), t = 2000 + i * 150;
    // Every seventh note is a hold with an end time 100 ms after its start, so it is over 50 ms
    // before the next note begins.
    if (i % 7 == 0)
      text += std::to_string(x) + ",192," + std::to_string(t) + ",128,0," +
              std::to_string(t + 100) + ":0:0:0:0:\n";
    else
      text += std::to_string(x) + ",192," + std::to_string(t) + ",1,0,0:0:0:0:\n";
  }
  std::ofstream(dir / "bench.osu") << text;
  Tone(dir / "audio.wav", 0.05, 8000, 1);
  return dir / "bench.osu";
}

void Import(benchmark::State& state, const fs::path& source) {
  const fs::path songs = Scratch() / "songs";
  for (auto _ : state) {
    state.PauseTiming();
    // Clearing the last import is kept off the clock, and each pass starts with no songs folder.
    fs::remove_all(songs);
    state.ResumeTiming();
    const ImportResult r = ImportSong(source, songs);
    // Guards the figure: an import that failed or dropped notes would otherwise look fast.
    if (r.summary.find("1000 notes") == std::string::npos) state.SkipWithError(r.summary.c_str());
  }
}

void BM_ImportSm1000Notes(benchmark::State& state) {
  // The library may call this function several times while it settles the iteration count; the
  // static generates the source once, outside the timed loop.
  static const fs::path sm = GeneratedSm();
  Import(state, sm);
}
BENCHMARK(BM_ImportSm1000Notes)->Unit(benchmark::kMillisecond);

void BM_ImportOsu1000Notes(benchmark::State& state) {
  static const fs::path osu = GeneratedOsu();
  Import(state, osu);
}
BENCHMARK(BM_ImportOsu1000Notes)->Unit(benchmark::kMillisecond);

// The audio on its own: a 3-minute 44.1 kHz stereo WAV (31 MB) copied and decoded once to check
// it, as an import does.
void BM_ImportAudio3MinWav(benchmark::State& state) {
  const fs::path dir = Scratch() / "long";
  fs::create_directories(dir);
  // Only the initialiser's side effect matters: the large WAV is written once, however often the
  // function is called.
  static const bool made = [&] {
    Tone(dir / "music.wav", 180, 44100, 2);
    std::ofstream(dir / "song.sm")
        << "#TITLE:Long Bench;\n#MUSIC:music.wav;\n#BPMS:0=120;\n#NOTES:dance-single::Hard:"
           "8:0,0,0,0,0:\n0000\n1000\n0100\n0010\n;\n";
    return true;
  }();
  (void)made;
  const fs::path songs = Scratch() / "songs";
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(songs);
    state.ResumeTiming();
    benchmark::DoNotOptimize(ImportSong(dir / "song.sm", songs).folder);
  }
}
BENCHMARK(BM_ImportAudio3MinWav)->Unit(benchmark::kMillisecond);

// 500 imported-looking songs, three 1,000-note charts each.
const fs::path& FolderOf500Songs() {
  static const fs::path songs = [] {
    const fs::path dir = Scratch() / "many";
    fs::create_directories(dir);
    const fs::path wav = Scratch() / "tiny.wav";
    Tone(wav, 0.05, 8000, 1);
    // One chart text serves all 1,500 chart files. Its note count is repeated in the song.json
    // below, so change both together.
    const std::string chart =
        WriteChartJson("x", std::vector<ChartNote>(1000, ChartNote{2000, 1, 0}));
    for (int i = 0; i < 500; ++i) {
      // Starting at 1000 keeps every number four digits, so the names sort in numeric order.
      const fs::path d = dir / ("Song " + std::to_string(1000 + i));
      fs::create_directories(d);
      std::ofstream(d / "song.json")
          << "{\"title\": \"Song " << 1000 + i
          << "\", \"artist\": \"Bench\", \"leadInMs\": 0, \"charts\": {\"easy\": \"easy.json\", "
             "\"normal\": \"normal.json\", \"hard\": \"hard.json\"}, \"notes\": {\"easy\": "
             "1000, \"normal\": 1000, \"hard\": 1000}, \"inst\": \"inst.wav\", \"voices\": "
             "\"voices.wav\"}";
      for (const char* c : {"easy.json", "normal.json", "hard.json"}) std::ofstream(d / c) << chart;
      // copy_file fails if the target exists; this holds because the scratch folder is new and the
      // lambda runs once.
      fs::copy_file(wav, d / "inst.wav");
      fs::copy_file(wav, d / "voices.wav");
    }
    return dir;
  }();
  return songs;
}

// The headers alone, as free play reads them when it opens.
void BM_ListFolderOf500Songs(benchmark::State& state) {
  const fs::path& songs = FolderOf500Songs();
  for (auto _ : state) {
    auto list = ListPlayerSongs(songs);
    // The size is tested first, so front() is never called on an empty list.
    if (list.size() != 500 || !list.front().playable()) state.SkipWithError("bad listing");
    benchmark::DoNotOptimize(list.data());
  }
}
BENCHMARK(BM_ListFolderOf500Songs)->Unit(benchmark::kMillisecond);

// The whole free-play scene opening on that folder: listing and the 500 cards, up to its first
// frame (the charts are then read one song a frame).
void BM_OpenFreePlayOn500Songs(benchmark::State& state) {
  Debug::SetEcho(false);
  HarnessOptions o;
  o.songsDir = FolderOf500Songs();
  Harness h(std::move(o));
  for (auto _ : state) {
    state.PauseTiming();
    // Each timed opening starts from the other scene after a full frame there, with that switch
    // left off the clock.
    h.engine().LoadSceneNow(kGameModesScene);
    h.Frames(1);
    state.ResumeTiming();
    h.engine().LoadSceneNow(kFreePlayModeScene);
    h.Frames(1);
    state.PauseTiming();
    GameObject* menu = GameObject::Find("MySongsMenu");
    // A missing menu counts as 0 songs and so ends in the same error as a short list.
    const std::size_t listed = menu ? menu->GetComponent<MySongsMenu>()->songs().size() : 0;
    if (listed != 500) {
      state.SkipWithError(("free play listed " + std::to_string(listed) + " songs").c_str());
      break;
    }
    // The next pass begins by pausing, so the timer has to be running again here.
    state.ResumeTiming();
  }
}
BENCHMARK(BM_OpenFreePlayOn500Songs)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
