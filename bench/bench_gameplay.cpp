// A whole song played headless by the autoplay bot: a 3-minute chart with 1,000 player notes.
// Reports simulated seconds per wall second, peak memory, and the frame cost split into the
// routine scheduler, physics and components.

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

constexpr int kPlayerNotes = 1000;
constexpr double kSongSeconds = 180;

std::filesystem::path MakeAssets() {
  const auto root =
      std::filesystem::temp_directory_path() / ("arrowsong_bench_" + std::to_string(::getpid()));
  std::filesystem::create_directories(root / "Weeks");
  std::filesystem::create_directories(root / "Songs/Long");
  // Player notes 0.17 s apart from 2.5 s on, lanes in turn; an opponent cue between each pair.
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
  for (int i = 0; i < kPlayerNotes; ++i) {
    const int t = 2500 + i * 170;
    entry(player, t, i % 4, i % 10 == 0 ? 300 : 0);
    entry(opponent, t + 85, (i + 2) % 4, 0);
  }
  std::ofstream(root / "Songs/Long/long.json")
      << R"({"song":{"song":"Bench","speed":1,"notes":[{"mustHitSection":true,"sectionNotes":[)"
      << player << R"(]},{"mustHitSection":false,"sectionNotes":[)" << opponent << "]}]}}";
  std::ofstream(root / "Weeks/Week0.json")
      << R"({"normal":["Songs/Long/long"],"easy":["Songs/Long/long"],"hard":["Songs/Long/long"],)"
      << R"("insts":["Songs/Long/Inst"],"voices":[""]})";
  constexpr int kRate = 1000;
  auto clip = AudioClip::FromSamples("inst", kRate, 1,
                                     std::vector<float>(static_cast<size_t>(kRate * kSongSeconds)));
  WriteWav(root / "Songs/Long/Inst.wav", *clip);
  return root;
}

void BM_AutoplayedSong(benchmark::State& state) {
  Debug::SetEcho(false);
  const auto assets = MakeAssets();
  for (auto _ : state) {
    HarnessOptions o;
    o.assets = assets;
    Harness h(std::move(o));
    Prefs::OpenMemory();
    Prefs::SetString(keys::kGameMode, modes::kStoryMode);
    InstallSongReport();
    ClearSongReports();
    h.engine().measureStats = true;
    h.engine().LoadSceneNow(kGameplaySceneName);
    EnableAutoplay(true);
    const auto start = std::chrono::steady_clock::now();
    const long frames0 = h.engine().frameCount();
    h.RunUntil([] { return GameManager::instance && GameManager::instance->stopGame; },
               kSongSeconds + 30);
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const long frames = h.engine().frameCount() - frames0;
    const auto& stats = h.engine().stats();
    state.SetIterationTime(wall);
    state.counters["simulated_s"] = h.seconds();
    state.counters["sim_per_wall"] = h.seconds() / wall;
    state.counters["scheduler_us_per_frame"] = stats.schedulerSeconds * 1e6 / frames;
    state.counters["physics_us_per_frame"] = stats.physicsSeconds * 1e6 / frames;
    state.counters["components_us_per_frame"] = stats.componentSeconds * 1e6 / frames;
    const auto report = SongReports();
    if (!report.empty()) {
      state.counters["notes_created"] = report[0]["notesCreated"].get<double>();
      state.counters["notes_hit"] = report[0]["totalClicked"].get<double>();
      state.counters["timing_max_ms"] = report[0]["timingMaxAbsMs"].get<double>();
    }
    EnableAutoplay(false);
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_mb"] = usage.ru_maxrss / 1024.0;
  std::filesystem::remove_all(assets);
}
BENCHMARK(BM_AutoplayedSong)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
}  // namespace arrowsong

BENCHMARK_MAIN();
