// Memory per song and start-up, on the built game.
//
// In this process: what a song with vocals keeps while it plays (its two tracks as stored, and the
// resident memory they add while a mixer plays them), and what decoding them as they play costs
// the audio thread.
// On the game itself, run as a player runs it (a window on SDL's off-screen driver, the software
// renderer, 1080x2340, sound on; on a machine without a sound card that is SDL's probe of the
// drivers): the time to the first frame, the time from launch to a song's first playable note,
// and the peak resident memory of a whole song played by the bot.
//
// The game measured is the one built beside this program; ARROWSONG_BENCH_BINARY names another
// (an older build, to compare), and ARROWSONG_BENCH_ASSETS its asset root.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/data/resources.hpp"
#include "platform/media/audio_clip.hpp"
#include "platform/media/mixer.hpp"

namespace arrowsong {
namespace {

namespace fs = std::filesystem;

constexpr const char* kSize = "1080x2340";
// A story song with vocals: the second week's first, on hard.
constexpr const char* kSongDir = "Songs/CopperLullaby";
const std::vector<std::string> kSongArgs = {
    "--start-scene", "Prototype_Protrait", "--set", "Week=2", "--set", "diff=2"};

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

fs::path Binary() {
  if (const char* b = std::getenv("ARROWSONG_BENCH_BINARY")) return b;
  return ARROWSONG_BINARY;
}

fs::path Assets() {
  if (const char* a = std::getenv("ARROWSONG_BENCH_ASSETS")) return a;
  return Binary().parent_path() / "assets";
}

long ResidentKb() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// One run of the game in a window off-screen. stderr comes back through a pipe, so the moment a
// line appears can be told.
struct Game {
  pid_t pid = -1;
  int err = -1;
  double started = 0;
  fs::path dir;

  explicit Game(std::vector<std::string> args) {
    dir = fs::temp_directory_path() / ("arrowsong_bench_start_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::vector<std::string> all = {
        Binary().string(), "--software",      "--size",     kSize,
        "--assets",        Assets().string(), "--data-dir", (dir / "data").string()};
    all.insert(all.end(), args.begin(), args.end());
    int fds[2];
    if (pipe(fds) != 0) std::abort();
    started = Now();
    pid = fork();
    if (pid == 0) {
      dup2(fds[1], 2);
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      close(fds[0]);
      setenv("SDL_VIDEODRIVER", "offscreen", 1);
      std::vector<char*> argv;
      for (std::string& a : all) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(fds[1]);
    err = fds[0];
  }
  // Seconds from launch until a line of stderr holds `text`, or a negative number once it ended.
  double SecondsUntil(const std::string& text) {
    std::string seen;
    char buf[4096];
    for (;;) {
      pollfd p{err, POLLIN, 0};
      if (poll(&p, 1, 30000) <= 0) return -1;
      const ssize_t n = read(err, buf, sizeof buf);
      if (n <= 0) return -1;
      const double at = Now();
      seen.append(buf, static_cast<size_t>(n));
      if (seen.find(text) != std::string::npos) return at - started;
    }
  }
  // Waits for the end: the exit status and the peak resident memory in kB.
  std::pair<int, long> Wait() {
    char buf[4096];
    while (read(err, buf, sizeof buf) > 0) {}
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    close(err);
    pid = -1;
    return {status, usage.ru_maxrss};
  }
  ~Game() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      Wait();
    }
    fs::remove_all(dir);
  }
};

nlohmann::json ReadReport(const fs::path& file) {
  std::ifstream in(file);
  return nlohmann::json::parse(in, nullptr, false);
}

// The two tracks of a song with vocals as the game keeps them while they play: the bytes stored
// and the resident memory that loading them and playing them for a while adds.
void BM_SongTracksInMemory(benchmark::State& state) {
  const fs::path dir = Assets() / kSongDir;
  double stored = 0, resident = 0, decodedFloat = 0;
  for (auto _ : state) {
    const long before = ResidentKb();
    auto inst = AudioClip::LoadFile(dir / "Inst.ogg");
    auto voices = AudioClip::LoadFile(dir / "Voices.ogg");
    Mixer mixer;
    mixer.Play(inst, 1.0f, false);
    mixer.Play(voices, 1.0f, false);
    std::vector<float> out(2 * 512);
    for (int i = 0; i < 48000 * 5 / 512; ++i) mixer.Render(out.data(), 512);
    resident = static_cast<double>(ResidentKb() - before) * 1024;
    stored = static_cast<double>(inst->StoredBytes() + voices->StoredBytes());
    decodedFloat = static_cast<double>(
        (inst->frames() * inst->channels + voices->frames() * voices->channels) *
        static_cast<int64_t>(sizeof(float)));
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["storedMB"] = stored / 1e6;
  state.counters["residentAddedMB"] = resident / 1e6;
  state.counters["asDecodedFloatMB"] = decodedFloat / 1e6;
  state.counters["as16BitMB"] = decodedFloat / 2 / 1e6;
}
BENCHMARK(BM_SongTracksInMemory)->Unit(benchmark::kMillisecond)->Iterations(3);

// What the audio thread spends mixing one second of the song: its tracks decoded as they play
// (arg 1), or decoded beforehand (arg 0). The share of one second is the cost of streaming.
void BM_MixOneSecondOfTheSong(benchmark::State& state) {
  const fs::path dir = Assets() / kSongDir;
  std::shared_ptr<const AudioClip> inst = AudioClip::LoadFile(dir / "Inst.ogg");
  std::shared_ptr<const AudioClip> voices = AudioClip::LoadFile(dir / "Voices.ogg");
  if (state.range(0) == 0) {
    const auto whole = [](const AudioClip& c) {
      return AudioClip::FromSamples(c.name, c.sampleRate, c.channels, c.ReadFrames(0, c.frames()));
    };
    inst = whole(*inst);
    voices = whole(*voices);
  }
  Mixer mixer;
  std::vector<float> out(2 * 512);
  VoiceId a = 0, b = 0;
  int64_t played = 0;
  for (auto _ : state) {
    if (!mixer.IsPlaying(a)) {
      state.PauseTiming();
      mixer.StopAll();
      a = mixer.Play(inst, 1.0f, false);
      b = mixer.Play(voices, 1.0f, false);
      state.ResumeTiming();
    }
    for (int i = 0; i < 48000 / 512; ++i) mixer.Render(out.data(), 512);
    played += 48000 / 512 * 512;
    benchmark::DoNotOptimize(out.data());
  }
  benchmark::DoNotOptimize(b);
  state.counters["audioSeconds"] = static_cast<double>(played) / 48000;
}
BENCHMARK(BM_MixOneSecondOfTheSong)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Launch to the first frame drawn, as the run itself counts it (its report's wall seconds after one
// frame: from the start of the window run to that frame's end); the whole process, with the
// program's start and its exit, beside it.
void BM_WindowFirstFrame(benchmark::State& state) {
  const fs::path report =
      fs::temp_directory_path() / ("arrowsong_bench_first_" + std::to_string(::getpid()) + ".json");
  double process = 0;
  for (auto _ : state) {
    Game game({"--frames", "1", "--report", report.string()});
    game.Wait();
    process = Now() - game.started;
    const nlohmann::json r = ReadReport(report);
    if (!r.is_object()) return state.SkipWithError("the run wrote no report");
    state.SetIterationTime(r.value("wallSeconds", 0.0));
  }
  fs::remove(report);
  state.counters["processMs"] = process * 1000;
}
BENCHMARK(BM_WindowFirstFrame)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

// Launch to the song's first playable note: until the song starts (the game says which mode it
// plays the moment it starts it) plus the chart time of the first note the bot strikes.
void BM_LaunchToFirstNote(benchmark::State& state) {
  double firstNote = -1;
  {
    // The note's chart time, from a headless play of the same song.
    const fs::path report = fs::temp_directory_path() /
                            ("arrowsong_bench_note_" + std::to_string(::getpid()) + ".json");
    std::string cmd = "'" + Binary().string() + "' --headless --assets '" + Assets().string() +
                      "' --data-dir \"$(mktemp -d)\" --autoplay --report '" + report.string() + "'";
    for (const std::string& a : kSongArgs) cmd += " " + a;
    cmd += " >/dev/null 2>&1";
    if (std::system(cmd.c_str()) == 0) {
      const nlohmann::json r = ReadReport(report);
      if (r.is_object() && !r["songs"].empty() && !r["songs"][0]["notes"].empty())
        firstNote = r["songs"][0]["notes"][0]["chartTime"].get<double>();
    }
    fs::remove(report);
  }
  if (firstNote < 0) return state.SkipWithError("the song's first note could not be read");
  double toStart = 0;
  for (auto _ : state) {
    Game game(kSongArgs);
    const double started = game.SecondsUntil("Game mode");
    if (started < 0) return state.SkipWithError("the song did not start");
    toStart = started;
    state.SetIterationTime(started + firstNote);
  }
  state.counters["launchToSongStartS"] = toStart;
  state.counters["firstNoteChartS"] = firstNote;
  state.counters["launchToFirstNoteS"] = toStart + firstNote;
}
BENCHMARK(BM_LaunchToFirstNote)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// The peak resident memory of a whole song with vocals played by the bot in the window.
void BM_WindowedSongPeakMemory(benchmark::State& state) {
  long peak = 0;
  for (auto _ : state) {
    // With a report the run ends once the song does.
    std::vector<std::string> args = kSongArgs;
    const fs::path report = fs::temp_directory_path() /
                            ("arrowsong_bench_peak_" + std::to_string(::getpid()) + ".json");
    args.insert(args.end(), {"--autoplay", "--report", report.string()});
    Game game(args);
    const auto [status, maxKb] = game.Wait();
    if (status != 0) return state.SkipWithError("the song's run failed");
    peak = maxKb;
    state.SetIterationTime(Now() - game.started);
    fs::remove(report);
  }
  state.counters["peakRssMB"] = static_cast<double>(peak) / 1024;
}
BENCHMARK(BM_WindowedSongPeakMemory)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);

}  // namespace
}  // namespace arrowsong

BENCHMARK_MAIN();
