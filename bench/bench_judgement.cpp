// How exactly a press is judged, and what a song's start costs a frame.
//
// - JudgedError: a simulated player presses each note of a built-in chart exactly at its time,
//   through the real key-event path, at 60 Hz frames. The judged error with event stamps is put
//   beside the error judging at the frame would give (the frame that reads the press, minus the
//   press).
// - SongStart: the gameplay scene on the wall clock at 60 frames a second, from the scene's load to
//   chart time 0 and a second past it: the longest frame.
// - WindowInput: a real window under Xvfb (DISPLAY set, xdotool installed); one long-lived
//   `xdotool -` sends key presses at known moments; the stamp each press gets is compared with the
//   moment it was sent, with the run loop pumping input while it waits (as the game does) and, for
//   comparison, sleeping through to the next frame.
// - WindowFramePacing: the same window playing a busy built-in song (the last week, hard, with the
//   autoplay bot) on the wall clock, paced at 60 Hz as the game paces it: the period between frame
//   starts (median, 99th percentile, longest), the longest frame's own work, and the longest frame
//   from the scene's load to a second into the song.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/autoplay.hpp"
#include "app/harness.hpp"
#include "app/window_run.hpp"
#include "content/content_assets.hpp"
#include "content/progress_store.hpp"
#include "content/resource_paths.hpp"
#include "content/song_reader.hpp"
#include "gameplay/falling_note.hpp"
#include "gameplay/game_manager.hpp"
#include "gameplay/lane_receptor.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/input.hpp"
#include "platform/core/log.hpp"
#include "platform/core/scene.hpp"
#include "platform/data/prefs.hpp"
#include "platform/data/resources.hpp"
#include "platform/media/audio_clip.hpp"
#include "platform/media/audio_device.hpp"
#include "platform/media/sdl_backend.hpp"
#include "scenes/gameplay_scene.hpp"

namespace arrowsong {
namespace {

constexpr double kFrame = 1.0 / 60;
constexpr Key kLaneKeys[4] = {Key::LeftArrow, Key::DownArrow, Key::UpArrow, Key::RightArrow};

struct Stats {
  double sum = 0, max = 0;
  int n = 0;
  std::vector<double> all;
  void Add(double v) {
    sum += std::abs(v);
    max = std::max(max, std::abs(v));
    all.push_back(std::abs(v));
    ++n;
  }
  double mean() const { return n ? sum / n : 0; }
  double p95() {
    if (all.empty()) return 0;
    std::sort(all.begin(), all.end());
    return all[std::min(all.size() - 1, static_cast<size_t>(0.95 * all.size()))];
  }
};

void OpenSong(Harness& h, int week) {
  Prefs::OpenMemory();
  Prefs::SetString(keys::kGameMode, modes::kStoryMode);
  Prefs::SetInt(keys::kWeek, week);
  Prefs::SetInt(keys::kDiff, 2);
  StoryPlace() = 0;
  h.engine().LoadSceneNow(kGameplaySceneName);
}

void BM_JudgedError(benchmark::State& state) {
  Debug::SetEcho(false);
  for (auto _ : state) {
    Harness h(HarnessOptions{});
    OpenSong(h, 1);
    h.RunUntil([] { return GameManager::instance && GameManager::instance->flow().started; }, 5);
    GameManager& gm = *GameManager::instance;
    // The player's notes in time order, from the chart.
    struct Press {
      double time;
      int lane;
      double release;
    };
    std::vector<Press> presses;
    for (const ChartSection& section : ChartSections(*gm.songReader->actualSong)) {
      if (!IsPlayerSection(section)) continue;
      for (const auto& e : SectionEntries(section)) {
        const int lane = static_cast<int>(e.at(1));
        if (lane < 0 || lane > 3) continue;
        const double t = e.at(0) / 1000.0;
        presses.push_back({t, lane, t + std::max(0.03, e.at(2) / 1000.0)});
      }
    }
    std::sort(presses.begin(), presses.end(),
              [](const Press& a, const Press& b) { return a.time < b.time; });
    // On the virtual device the song clock is the time since the music started.
    const double songStart = gm.flow().startRealTime();
    Stats atFrame;
    struct Up {
      double at;
      int lane;
    };
    std::vector<Up> ups;
    size_t next = 0;
    while (!gm.flow().stopped && (next < presses.size() || !ups.empty())) {
      const double frameAt = Time::realtimeSinceStartup + kFrame;  // the next frame's time
      // Everything the player does before that frame is queued with its own moment.
      std::vector<KeyEvent> events;
      for (; next < presses.size() && songStart + presses[next].time <= frameAt; ++next) {
        const Press& p = presses[next];
        events.push_back({kLaneKeys[p.lane], true, songStart + p.time});
        ups.push_back({songStart + p.release, p.lane});
        atFrame.Add(frameAt - (songStart + p.time));
      }
      for (auto it = ups.begin(); it != ups.end();)
        if (it->at <= frameAt) {
          events.push_back({kLaneKeys[it->lane], false, it->at});
          it = ups.erase(it);
        } else {
          ++it;
        }
      std::sort(events.begin(), events.end(),
                [](const KeyEvent& a, const KeyEvent& b) { return a.stamp < b.stamp; });
      for (const KeyEvent& e : events) Input::QueueKey(e.key, e.down, e.stamp);
      h.Frames(1);
    }
    state.counters["notes"] = presses.size();
    state.counters["hits"] = gm.scorer().totalClicked;
    state.counters["perfect"] = gm.scorer().perfectShot;
    state.counters["stamped_mean_ms"] = gm.scorer().timingMeanAbsMs();
    state.counters["stamped_max_ms"] = gm.scorer().timingMaxAbsMs();
    state.counters["at_frame_mean_ms"] = atFrame.mean() * 1000;
    state.counters["at_frame_max_ms"] = atFrame.max * 1000;
  }
}
BENCHMARK(BM_JudgedError)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_SongStart(benchmark::State& state) {
  Debug::SetEcho(false);
  for (auto _ : state) {
    HarnessOptions o;
    o.engine.clock = std::make_unique<WallClock>();
    Harness h(std::move(o));
    const double loadStart = MonotonicSeconds();
    OpenSong(h, static_cast<int>(state.range(0)));
    const double load = MonotonicSeconds() - loadStart;
    double longest = 0, next = MonotonicSeconds();
    long frames = 0;
    double started = -1;
    for (;;) {
      const double t0 = MonotonicSeconds();
      h.engine().Frame();
      const double t1 = MonotonicSeconds();
      longest = std::max(longest, t1 - t0);
      ++frames;
      GameManager* gm = GameManager::instance.get();
      if (gm && gm->flow().started && started < 0) started = t1;
      if (started >= 0 && t1 - started > 1.0) break;
      if (frames > 60 * 10) break;
      next += kFrame;
      if (next > t1) std::this_thread::sleep_for(std::chrono::duration<double>(next - t1));
    }
    // What the song's two clips cost to decode: the work that has left the start frame.
    const auto week = Resources::Load<Week>(paths::WeekAsset(static_cast<int>(state.range(0))));
    const double d0 = MonotonicSeconds();
    for (const auto* clips : {&week->insts, &week->voices})
      if (!clips->empty())
        if (auto file = Resources::Resolve(clips->front().path, {".ogg", ".wav"}))
          benchmark::DoNotOptimize(AudioClip::LoadFile(*file));
    state.counters["decode_off_frame_ms"] = (MonotonicSeconds() - d0) * 1000;
    state.counters["scene_load_ms"] = load * 1000;
    state.counters["longest_frame_ms"] = longest * 1000;
    state.counters["frames"] = frames;
    state.counters["started"] = started >= 0;
  }
}
BENCHMARK(BM_SongStart)->Arg(0)->Arg(5)->Iterations(1)->Unit(benchmark::kMillisecond);

// ---- the window under Xvfb ----

struct Sender {
  FILE* pipe = nullptr;
  explicit Sender(const std::string& window) {
    pipe = popen("xdotool - >/dev/null 2>&1", "w");
    if (pipe)
      Line("search --sync --name '" + window + "' windowactivate --sync windowfocus --sync");
  }
  ~Sender() {
    if (pipe) pclose(pipe);
  }
  void Line(const std::string& line) {
    std::fputs((line + "\n").c_str(), pipe);
    std::fflush(pipe);
  }
};

// How the window loop waits between frames.
enum InputLoop {
  kSleepThrough = 0,   // sleeps to the next frame: input read only at frames
  kPumpWhileWaiting,   // pumps input about every millisecond while it waits (no vsync)
  kVsyncFixedCadence,  // vsync on, frames at most 120 a second as before: presents block unpumped
  kVsyncPaced,         // vsync on, each frame started just in time for the refresh
};

void BM_WindowInput(benchmark::State& state) {
  const auto loop = static_cast<InputLoop>(state.range(0));
  if (!std::getenv("DISPLAY") || std::system("command -v xdotool >/dev/null") != 0) {
    state.SkipWithError("needs DISPLAY (Xvfb) and xdotool");
    return;
  }
  Debug::SetEcho(false);
  const std::string title = "Arrowsong input probe";
  for (auto _ : state) {
    HarnessOptions o;
    o.installGame = false;
    WindowOptions w;
    // The vsync cases need the accelerated renderer (Mesa's under Xvfb, which waits for a refresh
    // of 60 Hz); the software one never waits.
    w.software = loop <= kPumpWhileWaiting;
    w.vsync = loop >= kVsyncFixedCadence;
    w.title = title;
    auto backend = CreateSdlBackend(w);
    SdlBackend* window = backend.get();
    o.engine.renderer = std::move(backend);
    o.engine.clock = std::make_unique<WallClock>();
    Harness h(std::move(o));
    SceneManager::Register("Probe", [](Scene& s) { s.CreateObject("root"); });
    h.engine().LoadSceneNow("Probe");
    Sender xdotool(title);
    WindowFramePacing pacing(*window);
    double next = MonotonicSeconds();
    const auto waitForNextFrame = [&] {
      switch (loop) {
        case kSleepThrough:
        case kPumpWhileWaiting:
          next += kFrame;
          WaitForFrame(*window, next, loop == kPumpWhileWaiting);
          break;
        case kVsyncFixedCadence: {
          next = std::max(next + 1.0 / 120, MonotonicSeconds());
          WaitForFrame(*window, next, true);
          break;
        }
        case kVsyncPaced: pacing.FrameDone(); break;
      }
    };
    const auto frame = [&] {
      pacing.FrameStarts();
      h.engine().Frame();
    };
    // Let the window map and take the focus.
    for (int i = 0; i < 60; ++i) {
      frame();
      waitForNextFrame();
    }
    // Presses 113 ms apart from a thread of their own, so they fall anywhere within the frames.
    constexpr int kPresses = 60;
    std::vector<double> sent;
    sent.reserve(kPresses);
    std::atomic<int> sentCount{0};
    std::thread sender([&] {
      double at = MonotonicSeconds() + 0.1;
      for (int i = 0; i < kPresses; ++i) {
        while (MonotonicSeconds() < at) std::this_thread::sleep_for(std::chrono::microseconds(100));
        sent.push_back(MonotonicSeconds());
        sentCount.store(i + 1);
        xdotool.Line("keydown Left");
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        xdotool.Line("keyup Left");
        at += 0.113;
      }
    });
    std::vector<double> stamps, readAt;
    long frames = 0, paced = 0;
    const double giveUp = MonotonicSeconds() + kPresses * 0.113 + 5;
    while (static_cast<int>(stamps.size()) < kPresses && MonotonicSeconds() < giveUp) {
      frame();
      const double frameTime = MonotonicSeconds();
      for (const KeyEvent& e : Input::KeyEvents())
        if (e.down && e.key == Key::LeftArrow) {
          stamps.push_back(e.stamp);
          readAt.push_back(frameTime);
        }
      ++frames;
      paced += pacing.pacedToRefresh();
      waitForNextFrame();
    }
    sender.join();
    Stats stamped, read;
    const size_t n = std::min<size_t>(sentCount.load(), stamps.size());
    for (size_t i = 0; i < n; ++i) {
      stamped.Add(stamps[i] - sent[i]);
      read.Add(readAt[i] - sent[i]);
    }
    state.counters["presses"] = static_cast<double>(n);
    state.counters["stamp_mean_ms"] = stamped.mean() * 1000;
    state.counters["stamp_p95_ms"] = stamped.p95() * 1000;
    state.counters["stamp_max_ms"] = stamped.max * 1000;
    state.counters["read_at_frame_mean_ms"] = read.mean() * 1000;
    state.counters["read_at_frame_max_ms"] = read.max * 1000;
    state.counters["paced_frames_pct"] = frames ? 100.0 * paced / frames : 0;
    state.counters["frames_per_s"] =
        frames / (MonotonicSeconds() - (giveUp - kPresses * 0.113 - 5));
  }
}
BENCHMARK(BM_WindowInput)
    ->ArgName("loop")
    ->DenseRange(kSleepThrough, kVsyncPaced)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void BM_WindowFramePacing(benchmark::State& state) {
  if (!std::getenv("DISPLAY")) {
    state.SkipWithError("needs DISPLAY (Xvfb)");
    return;
  }
  Debug::SetEcho(false);
  constexpr double kSongSeconds = 20;
  for (auto _ : state) {
    HarnessOptions o;
    WindowOptions w;
    w.software = true;
    w.vsync = false;
    w.title = "Arrowsong pacing probe";
    auto backend = CreateSdlBackend(w);
    SdlBackend* window = backend.get();
    o.engine.renderer = std::move(backend);
    o.engine.clock = std::make_unique<WallClock>();
    Harness h(std::move(o));
    EnableAutoplay(true);
    OpenSong(h, 5);
    std::vector<double> periods, work;
    double longest = 0, longestAt = 0;  // the longest frame's work and its song time
    double startLongest = 0;            // the longest frame from the scene's load to 1 s in
    const double opened = MonotonicSeconds();
    double next = opened, last = -1, started = -1;
    for (;;) {
      const double t0 = MonotonicSeconds();
      if (last >= 0 && started >= 0) periods.push_back(t0 - last);
      last = t0;
      h.engine().Frame();
      const double t1 = MonotonicSeconds();
      GameManager* gm = GameManager::instance.get();
      if (gm && gm->flow().started && started < 0) started = t1;
      if (started < 0 || t1 - started <= 1.0) startLongest = std::max(startLongest, t1 - t0);
      if (started >= 0) {
        work.push_back(t1 - t0);
        if (t1 - t0 > longest) longest = t1 - t0, longestAt = t1 - started;
      }
      if ((started >= 0 && t1 - started > kSongSeconds) || (gm && gm->flow().stopped)) break;
      if (started < 0 && t1 - opened > 30) break;  // the song never started
      next += kFrame;
      if (next <= t1)
        next = t1;
      else
        WaitForFrame(*window, next, true);
    }
    EnableAutoplay(false);
    std::sort(periods.begin(), periods.end());
    std::sort(work.begin(), work.end());
    auto at = [](const std::vector<double>& v, double q) {
      return v.empty() ? 0.0 : v[std::min(v.size() - 1, static_cast<size_t>(q * v.size()))];
    };
    if (started < 0) state.SkipWithError("the song did not start");
    state.counters["frames"] = static_cast<double>(periods.size());
    state.counters["period_p50_ms"] = at(periods, 0.5) * 1000;
    state.counters["period_p99_ms"] = at(periods, 0.99) * 1000;
    state.counters["period_max_ms"] = periods.empty() ? 0 : periods.back() * 1000;
    state.counters["p99_over_period"] = at(periods, 0.99) / kFrame;
    state.counters["work_p99_ms"] = at(work, 0.99) * 1000;
    state.counters["work_max_ms"] = longest * 1000;
    state.counters["work_max_at_s"] = longestAt;
    state.counters["start_longest_frame_ms"] = startLongest * 1000;
  }
}
BENCHMARK(BM_WindowFramePacing)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace arrowsong

BENCHMARK_MAIN();
