// Input stamps and frame pacing of the game's own window loop, in a real window under Xvfb.
//
// - XTestPress: the window run (RunWindowed: the one loop players, scripts and time limits use)
//   plays the busiest built-in song (the last week, hard, the autoplay bot playing it), so every
//   frame is worked out and drawn in full. A service records every arrow press's stamp. Once the
//   song runs, one thread with its own X connection sends real key presses (Left) through XTest
//   and presses a virtual pad's D-pad right (SDL_JoystickSetVirtualButton), each against the
//   monotonic time it was sent, 53 ms apart and the pad's halfway between the keys', so they fall
//   anywhere in the frames: stamp - send gives p50, p95 and max for keys and for the pad. Also:
//   how late the game read each key press (its frame), how many key stamps came from the X
//   server's own event times, and how often input was pumped while frames were drawn.
// - The same run counts the window's presents from a third X connection by XDamage: the period
//   between damage reports (median, 99th percentile, longest; by the client's clock on receipt
//   and by the server's millisecond stamps).
// Each runs with the software and the accelerated renderer (Mesa's under Xvfb), on a quiet
// machine and with 8 more processes spinning on the cores. Needs DISPLAY (xvfb-run).

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>
// Xlib's macros would rename the game's identifiers.
#undef None
#undef Bool
#undef Status
#undef Success
#undef Always

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/autoplay.hpp"
#include "app/song_report.hpp"
#include "app/window_run.hpp"
#include "content/progress_store.hpp"
#include "content/settings.hpp"
#include "content/song_choice.hpp"
#include "gameplay/game_manager.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/input.hpp"
#include "platform/core/log.hpp"
#include "platform/core/object.hpp"
#include "platform/core/scene.hpp"
#include "platform/data/prefs.hpp"
#include "platform/media/audio_device.hpp"
#include "scenes/all_scenes.hpp"
#include "scenes/gameplay_scene.hpp"

namespace arrowsong {
namespace {

constexpr const char* kTitle = "Arrowsong stamp probe";
constexpr int kPresses = 120;
constexpr double kApart = 0.053;

struct Seen {
  double stamp, readAt;
};
std::mutex seenLock;
std::vector<Seen> seenKeys, seenPads;
std::atomic<bool> songStarted{false};

// Left arrives by key, Right by the pad's D-pad (the autoplay bot presses through the lanes'
// handlers, not through input, so it adds no events here).
class StampRecorder final : public FrameService {
 public:
  void BeginFrame() override {
    const double now = MonotonicSeconds();
    if (GameManager::instance && GameManager::instance->flow().started) songStarted = true;
    std::lock_guard<std::mutex> lock(seenLock);
    for (const KeyEvent& e : Input::KeyEvents()) {
      if (!e.down) continue;
      if (e.key == Key::LeftArrow) seenKeys.push_back({e.stamp, now});
      if (e.key == Key::RightArrow) seenPads.push_back({e.stamp, now});
    }
  }
};

double At(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(q * static_cast<double>(v.size())))];
}

Window FindWindow(Display* d, Window w) {
  char* name = nullptr;
  if (XFetchName(d, w, &name) && name) {
    const bool match = std::strcmp(name, kTitle) == 0;
    XFree(name);
    if (match) return w;
  }
  Window root = 0, parent = 0, *children = nullptr;
  unsigned n = 0;
  Window found = 0;
  if (XQueryTree(d, w, &root, &parent, &children, &n)) {
    for (unsigned i = 0; i < n && !found; ++i) found = FindWindow(d, children[i]);
    if (children) XFree(children);
  }
  return found;
}

Window WaitForWindow(Display* d, double giveUpAt) {
  while (MonotonicSeconds() < giveUpAt) {
    if (Window w = FindWindow(d, DefaultRootWindow(d))) return w;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return 0;
}

// Processes that do nothing but spin, until killed, one on each of the cores 0 to n - 1 (not on
// the cores the game may be pinned to for a quiet measurement).
struct Load {
  std::vector<pid_t> pids;
  explicit Load(int n) {
    for (int i = 0; i < n; ++i) {
      const pid_t pid = fork();
      if (pid == 0) {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(i, &one);
        sched_setaffinity(0, sizeof one, &one);
        volatile unsigned long x = 0;
        for (;;) x = x + 1;
      }
      if (pid > 0) pids.push_back(pid);
    }
  }
  ~Load() {
    for (pid_t p : pids) kill(p, SIGKILL);
    for (pid_t p : pids) waitpid(p, nullptr, 0);
  }
};

void BM_XTestPress(benchmark::State& state) {
  const bool software = state.range(0) == 1;
  const int busy = static_cast<int>(state.range(1));
  if (!std::getenv("DISPLAY")) {
    state.SkipWithError("needs DISPLAY (run under xvfb-run)");
    return;
  }
  XInitThreads();
  // The window (and the damage watched on it) may be gone before the watcher lets go of it.
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  Debug::SetEcho(false);
  static StampRecorder recorder;
  InstallGameplayAutomation();
  for (auto _ : state) {
    {
      std::lock_guard<std::mutex> lock(seenLock);
      seenKeys.clear();
      seenPads.clear();
    }
    songStarted = false;
    ClearSongReports();  // a run with a report stops at its first song's end
    Load load(busy);
    WindowRunOptions o;
    o.window.software = software;
    o.window.title = kTitle;
    o.sound = false;
    o.run.dataDir = std::filesystem::temp_directory_path() /
                    ("arrowsong_bench_input_" + std::to_string(::getpid()));
    o.run.startScene = kGameplaySceneName;
    o.run.extra = {"--autoplay"};
    o.install = [] {
      InstallGame();
      Prefs::SetString(keys::kGameMode, modes::kStoryMode);
      Prefs::SetInt(keys::kWeek, 5);
      Prefs::SetInt(keys::kDiff, 2);
      // The benchmark's presses fall anywhere: they must not lose the song.
      settings::Set(settings::Id::GhostTapping, 1);
      StoryPlace() = 0;
      Engine::Get().AddService(&recorder);
    };
    o.quitAfter = 30;  // a bound; the presses end the run sooner
    o.run.report = o.run.dataDir / "report.json";

    std::vector<double> sentKeys, sentPads;
    std::vector<double> damageClient, damageServer;
    std::atomic<bool> running{true};
    std::string problem;
    std::thread sender([&] {
      Display* d = XOpenDisplay(nullptr);
      if (!d) {
        problem = "no X connection";
        return;
      }
      const Window w = WaitForWindow(d, MonotonicSeconds() + 10);
      const double giveUp = MonotonicSeconds() + 20;
      while (w && !songStarted && MonotonicSeconds() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      const int index = songStarted ? SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6,
                                                                SDL_CONTROLLER_BUTTON_MAX, 0)
                                    : -1;
      SDL_Joystick* pad = index >= 0 ? SDL_JoystickOpen(index) : nullptr;
      if (!w || !songStarted || !pad) {
        problem = !w             ? "the window never appeared"
                  : !songStarted ? "the song never started"
                                 : "no virtual pad";
        if (index >= 0) SDL_JoystickDetachVirtual(index);
        XCloseDisplay(d);
        running = false;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the game opens the pad
      XSetInputFocus(d, w, RevertToParent, CurrentTime);
      XSync(d, False);
      const KeyCode left = XKeysymToKeycode(d, XK_Left);
      // One sleep each (the send is timed after it is made, so waking late costs nothing): a
      // loop of short sleeps would take the game's cores from it.
      auto waitUntil = [](double t) {
        const double now = MonotonicSeconds();
        if (t > now) std::this_thread::sleep_for(std::chrono::duration<double>(t - now));
      };
      double at = MonotonicSeconds() + 0.2;
      for (int i = 0; i < kPresses && running; ++i) {
        waitUntil(at);
        XTestFakeKeyEvent(d, left, True, CurrentTime);
        sentKeys.push_back(MonotonicSeconds());
        XFlush(d);
        waitUntil(at + kApart / 4);
        XTestFakeKeyEvent(d, left, False, CurrentTime);
        XFlush(d);
        waitUntil(at + kApart / 2);
        SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 1);
        sentPads.push_back(MonotonicSeconds());
        waitUntil(at + 3 * kApart / 4);
        SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 0);
        at += kApart;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      SDL_JoystickClose(pad);
      SDL_JoystickDetachVirtual(index);
      XCloseDisplay(d);
      running = false;
    });
    std::thread damage([&] {
      Display* d = XOpenDisplay(nullptr);
      if (!d) return;
      int event = 0, error = 0;
      const Window w =
          XDamageQueryExtension(d, &event, &error) ? WaitForWindow(d, MonotonicSeconds() + 10) : 0;
      if (!w) {
        XCloseDisplay(d);
        return;
      }
      const Damage dmg = XDamageCreate(d, w, XDamageReportRawRectangles);
      XSync(d, False);
      const int fd = ConnectionNumber(d);
      while (running) {
        while (XPending(d)) {
          XEvent e;
          XNextEvent(d, &e);
          if (e.type != event + XDamageNotify) continue;
          const auto& n = reinterpret_cast<const XDamageNotifyEvent&>(e);
          if (n.more) continue;  // one present may report several rectangles
          damageClient.push_back(MonotonicSeconds());
          damageServer.push_back(static_cast<double>(n.timestamp) / 1000);
        }
        fd_set set;
        FD_ZERO(&set);
        FD_SET(fd, &set);
        timeval tv{0, 20000};
        select(fd + 1, &set, nullptr, nullptr, &tv);
      }
      XDamageDestroy(d, dmg);
      XCloseDisplay(d);
    });
    // The run ends once the presses are done (or the bound passes).
    RunHooks::stopWhen().push_back([&running] { return !running; });
    const int code = RunWindowed(o);
    RunHooks::stopWhen().pop_back();
    running = false;
    sender.join();
    damage.join();
    if (!problem.empty() || code != 0) {
      state.SkipWithError(problem.empty() ? "the window run failed" : problem.c_str());
      break;
    }
    std::vector<Seen> keys, pads;
    {
      std::lock_guard<std::mutex> lock(seenLock);
      keys = seenKeys;
      pads = seenPads;
    }
    // Each send takes the first stamp seen from 5 ms before it to 5 ms before the next send (the
    // stamps' own error is about a millisecond), so a lost press costs only itself.
    auto lags = [](const std::vector<double>& sent, const std::vector<Seen>& got, bool read) {
      std::vector<double> v;
      size_t j = 0;
      for (size_t i = 0; i < sent.size(); ++i) {
        const double from = sent[i] - 0.005;
        const double to = i + 1 < sent.size() ? sent[i + 1] - 0.005 : 1e300;
        while (j < got.size() && got[j].stamp < from) ++j;
        if (j < got.size() && got[j].stamp < to)
          v.push_back(((read ? got[j].readAt : got[j].stamp) - sent[i]) * 1000);
      }
      return v;
    };
    const std::vector<double> lag = lags(sentKeys, keys, false), read = lags(sentKeys, keys, true);
    const std::vector<double> padLag = lags(sentPads, pads, false);
    const std::vector<double>& sent = sentKeys;
    // Presents stop while the window maps; count from the first press on.
    auto periods = [&](const std::vector<double>& at) {
      std::vector<double> p;
      for (size_t i = 1; i < at.size(); ++i)
        if (damageClient[i - 1] >= (sent.empty() ? 0 : sent.front()))
          p.push_back((at[i] - at[i - 1]) * 1000);
      return p;
    };
    const std::vector<double> client = periods(damageClient), server = periods(damageServer);
    if (std::getenv("ARROWSONG_BENCH_PERIODS"))
      for (double p : client) std::fprintf(stderr, "period %.3f\n", p);
    std::ifstream in(o.run.report);
    const nlohmann::json report = nlohmann::json::parse(in, nullptr, false);
    if (report.is_object() && report.contains("loop")) {
      state.counters["stamps_from_server"] = report["loop"].value("stampsFromServer", 0);
      state.counters["stamps_at_pump"] = report["loop"].value("stampsAtPump", 0);
      const double framesPaced = report["loop"].value("framesPaced", 0);
      state.counters["pumps_while_drawing"] = report["loop"].value("inputPumpsWhileDrawing", 0);
      state.counters["paced_to_refresh_pct"] =
          framesPaced > 0 ? 100 * report["loop"].value("framesPacedToRefresh", 0) / framesPaced : 0;
    }
    state.counters["presses_sent"] = static_cast<double>(sent.size());
    state.counters["presses_seen"] = static_cast<double>(lag.size());
    state.counters["pad_sent"] = static_cast<double>(sentPads.size());
    state.counters["pad_seen"] = static_cast<double>(padLag.size());
    state.counters["pad_p50_ms"] = At(padLag, 0.5);
    state.counters["pad_p95_ms"] = At(padLag, 0.95);
    state.counters["pad_max_ms"] = At(padLag, 1.0);
    state.counters["pad_min_ms"] = At(padLag, 0.0);
    state.counters["stamp_p50_ms"] = At(lag, 0.5);
    state.counters["stamp_p95_ms"] = At(lag, 0.95);
    state.counters["stamp_max_ms"] = lag.empty() ? 0 : *std::max_element(lag.begin(), lag.end());
    state.counters["stamp_min_ms"] = lag.empty() ? 0 : *std::min_element(lag.begin(), lag.end());
    state.counters["read_p50_ms"] = At(read, 0.5);
    state.counters["read_max_ms"] = At(read, 1.0);
    state.counters["frame_p50_ms"] = At(client, 0.5);
    state.counters["frame_p99_ms"] = At(client, 0.99);
    state.counters["frame_max_ms"] = At(client, 1.0);
    state.counters["frame_p99_over_p50"] =
        At(client, 0.5) > 0 ? At(client, 0.99) / At(client, 0.5) : 0;
    state.counters["server_frame_p50_ms"] = At(server, 0.5);
    state.counters["server_frame_p99_ms"] = At(server, 0.99);
  }
}
BENCHMARK(BM_XTestPress)
    ->ArgNames({"software", "busy"})
    ->Args({1, 0})
    ->Args({1, 8})
    ->Args({0, 0})
    ->Args({0, 8})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace arrowsong

BENCHMARK_MAIN();
