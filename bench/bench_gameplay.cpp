// Whole songs played headless by the autoplay bot: charts of 1,000, 10,000 and 100,000 player
// notes, 0.17 s apart (a dense song), with an opponent cue after every fourth. Reports wall time,
// simulated seconds per wall second, peak memory, and the frame cost split into services (the
// autoplay bot among them), physics, components, the routine scheduler and the end of frame. The
// cost of a song should follow its length: the 100k chart should cost about ten times the 10k
// one, not a hundred.

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "app/autoplay.hpp"
#include "app/harness.hpp"
#include "app/song_report.hpp"
#include "content/progress_store.hpp"
#include "gameplay/game_manager.hpp"
#include "platform/core/log.hpp"
#include "platform/data/prefs.hpp"
#include "platform/media/audio_clip.hpp"
#include "scenes/gameplay_scene.hpp"

namespace arrowsong {
namespace {

constexpr int kFirstNoteMs = 2500;
constexpr int kNoteGapMs = 170;
constexpr double kTailSeconds = 3;

double SongSeconds(int notes) {
  return (kFirstNoteMs + notes * kNoteGapMs) / 1000.0 + kTailSeconds;
}

std::filesystem::path MakeAssets(int notes) {
  const auto root = std::filesystem::temp_directory_path() /
                    ("arrowsong_bench_" + std::to_string(::getpid()) + "_" + std::to_string(notes));
  std::filesystem::create_directories(root / "Weeks");
  std::filesystem::create_directories(root / "Songs/Long");
  // Player notes in lanes in turn, every tenth a hold; an opponent cue after every fourth, so the
  // 100k chart stays within the bound on entries.
  std::string player, opponent;
  auto entry = [](std::string& list, int t, int lane, int hold) {
    if (!list.empty()) list += ',';
    list += '[';
    list += std::to_string(t);
    list += ',';
    list += std::to_string(lane);
    list += ',';
    list += std::to_string(hold);
    list += ']';
  };
  for (int i = 0; i < notes; ++i) {
    const int t = kFirstNoteMs + i * kNoteGapMs;
    entry(player, t, i % 4, i % 10 == 0 ? 300 : 0);
    if (i % 4 == 0) entry(opponent, t + kNoteGapMs / 2, (i + 2) % 4, 0);
  }
  std::ofstream(root / "Songs/Long/long.json")
      << R"({"song":{"song":"Bench","speed":1,"notes":[{"mustHitSection":true,"sectionNotes":[)"
      << player << R"(]},{"mustHitSection":false,"sectionNotes":[)" << opponent << "]}]}}";
  std::ofstream(root / "Weeks/Week0.json")
      << R"({"normal":["Songs/Long/long"],"easy":["Songs/Long/long"],"hard":["Songs/Long/long"],)"
      << R"("insts":["Songs/Long/Inst"],"voices":[""]})";
  // A silent track at a low rate: only its length matters, and it should not dominate memory.
  constexpr int kRate = 100;
  auto clip = AudioClip::FromSamples(
      "inst", kRate, 1, std::vector<float>(static_cast<size_t>(kRate * SongSeconds(notes))));
  WriteWav(root / "Songs/Long/Inst.wav", *clip);
  return root;
}

void BM_AutoplayedSong(benchmark::State& state) {
  Debug::SetEcho(false);
  const int notes = static_cast<int>(state.range(0));
  const auto assets = MakeAssets(notes);
  for (auto _ : state) {
    HarnessOptions o;
    o.assets = assets;
    Harness h(std::move(o));
    Prefs::OpenMemory();
    Prefs::SetString(keys::kGameMode, modes::kStoryMode);
    InstallSongReport();
    ClearSongReports();
    h.engine().measureStats = true;
    const auto start = std::chrono::steady_clock::now();
    h.engine().LoadSceneNow(kGameplaySceneName);
    EnableAutoplay(true);
    const long frames0 = h.engine().frameCount();
    h.RunUntil([] { return GameManager::instance && GameManager::instance->flow().stopped; },
               SongSeconds(notes) + 30);
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const long frames = h.engine().frameCount() - frames0;
    const auto& stats = h.engine().stats();
    state.SetIterationTime(wall);
    state.counters["wall_s"] = wall;
    state.counters["simulated_s"] = h.seconds();
    state.counters["x_real_time"] = h.seconds() / wall;
    state.counters["scheduler_us_per_frame"] = stats.schedulerSeconds * 1e6 / frames;
    state.counters["physics_us_per_frame"] = stats.physicsSeconds * 1e6 / frames;
    state.counters["components_us_per_frame"] = stats.componentSeconds * 1e6 / frames;
    state.counters["services_us_per_frame"] = stats.serviceSeconds * 1e6 / frames;
    state.counters["end_of_frame_us_per_frame"] = stats.endOfFrameSeconds * 1e6 / frames;
    const auto report = SongReports();
    if (!report.empty()) {
      state.counters["notes_created"] = report[0]["notesCreated"].get<double>();
      state.counters["notes_hit"] = report[0]["totalClicked"].get<double>();
    }
    EnableAutoplay(false);
  }
  // Peak of the whole process, so run one size per process for a clean figure
  // (--benchmark_filter=BM_AutoplayedSong/10000).
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_mb"] = usage.ru_maxrss / 1024.0;
  std::filesystem::remove_all(assets);
}
BENCHMARK(BM_AutoplayedSong)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace
}  // namespace arrowsong

BENCHMARK_MAIN();
