#include "app/window_run.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iostream>
#include <stdexcept>
#include <thread>

#include "app/harness.hpp"
#include "app/script.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/log.hpp"
#include "platform/core/random.hpp"
#include "platform/data/prefs.hpp"
#include "platform/data/resources.hpp"
#include "platform/media/audio_device.hpp"
#include "platform/media/sdl_audio_clock.hpp"
#include "scenes/all_scenes.hpp"

namespace arrowsong {
namespace {

// Without vsync (or off-screen) frames would spin as fast as the CPU goes; no display needs more.
constexpr double kMinFrameSeconds = 1.0 / 120.0;

}  // namespace

long WaitForFrame(SdlBackend& window, double next, bool pump) {
  if (pump) return window.WaitUntil(next);
  const double t = MonotonicSeconds();
  if (next > t) std::this_thread::sleep_for(std::chrono::duration<double>(next - t));
  return 0;
}

// Build this just before the loop: the first deadline counts from here, so time spent loading is
// not treated as frames owed.
WindowFramePacing::WindowFramePacing(SdlBackend& window)
    : window_(window), pacer_(window.RefreshSeconds()), next_(MonotonicSeconds()) {}

void WindowFramePacing::FrameStarts() { frameStart_ = MonotonicSeconds(); }

void WindowFramePacing::FrameDone() {
  const SdlBackend::PresentTiming present = window_.lastPresent();
  pacer_.Presented(present.drawn - frameStart_, present.returned - present.called,
                   present.returned);
  ++stats_.frames;
  const double t = MonotonicSeconds();
  if (window_.LoopWaitsForRefresh()) {
    // Frames are shown on a grid of refresh periods: each is drawn early enough for its moment
    // (the longest recent work and a margin ahead, at most a period) and presented at it. Only a
    // frame that could not make its moment even with its usual work takes the next one; one that
    // turns out slower than the longest shows late, once, and the grid stays where it was.
    // The display's own period: these presents return at once, so they say nothing of it.
    const double refresh = window_.RefreshSeconds();
    const double lead = std::min(pacer_.workEstimate() + FramePacer::kMarginSeconds, refresh);
    slot_ = (slot_ > 0 ? slot_ : present.called) + refresh;
    if (slot_ < t + pacer_.typicalWork())
      slot_ += std::ceil((t + pacer_.typicalWork() - slot_) / refresh) * refresh;
    ++stats_.pacedFrames;
    window_.PresentAt(slot_);
    next_ = std::max(t, slot_ - lead);
    if (next_ > t) stats_.pumps += WaitForFrame(window_, next_);
    return;
  }
  if (pacer_.pacing()) {
    ++stats_.pacedFrames;
    next_ = pacer_.NextStart();
    if (next_ > t) stats_.pumps += WaitForFrame(window_, next_);
    next_ = std::max(next_, t);
    return;
  }
  next_ += kMinFrameSeconds;
  if (next_ <= t)
    next_ = t;
  else
    stats_.pumps += WaitForFrame(window_, next_);
}

bool TakeScreenshot(const std::filesystem::path& file) {
  if (!Engine::Exists() || !Engine::Get().renderer()) return false;
  return Engine::Get().renderer()->Screenshot(file);
}

namespace {

// What stands in the way of a screenshot now, or "" once one is written.
std::string ScreenshotLine(const std::string& file) {
  const std::string want = "a screenshot in " + file + "; ";
  if (!Engine::Exists() || !Engine::Get().renderer())
    return want +
           "a headless run draws nothing (run with a window, e.g. SDL_VIDEODRIVER=offscreen "
           "--software)";
  // Nothing is on the screen before the first frame has been drawn.
  if (Time::frameCount < 1) return want + "no frame has been drawn yet (wait a frame first)";
  if (TakeScreenshot(file)) return "";
  return want + "none was written (the file cannot be written there)";
}

}  // namespace

void RegisterWindowCommands() {
  const auto check = [](const std::vector<std::string>& words) {
    // The command word itself is counted, so one file name makes two words. The handler runs this
    // check again before it reads words[1].
    if (words.size() != 2) throw ScriptSyntaxError("usage: screenshot FILE");
  };
  ScriptRunner::RegisterHandler(
      "screenshot",
      [check](Harness&, const std::vector<std::string>& words) {
        check(words);
        return ScreenshotLine(words[1]);
      },
      check);
}

int RunWindowed(const WindowRunOptions& options) {
  const double wallStart = WallSeconds();
  std::vector<ScriptLine> script;
  if (int code = LoadScript(options.run.script, script)) return code;
  if (std::string why = CheckReportPath(options.run.report); !why.empty()) {
    std::cerr << "arrowsong: " << why << '\n';
    return 2;
  }
  std::unique_ptr<SdlBackend> backend;
  try {
    backend = CreateSdlBackend(options.window);
  } catch (const std::runtime_error& e) {
    std::cerr << "arrowsong: " << e.what() << "; use --headless to run without a window\n";
    return 1;
  }
  SdlBackend* window = backend.get();
  HarnessOptions boot;
  boot.engine.audio =
      OpenAudioDevice(options.sound ? AudioOutput::kSoundCard : AudioOutput::kSilentWindow);
  auto clock = std::make_unique<AudioFollowingClock>(*boot.engine.audio);
  const AudioFollowingClock& followed = *clock;
  boot.engine.clock = std::move(clock);
  boot.engine.renderer = std::move(backend);
  const RunOptions& run = options.run;
  boot.assets = run.assets;
  boot.dataDir = run.dataDir.empty() ? Prefs::DefaultDataDir() : run.dataDir;
  boot.seed =
      run.seed ? *run.seed
               : static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  boot.prefs = run.sets;
  boot.installGame = !options.install;
  Harness harness(std::move(boot));
  Engine& engine = harness.engine();
  SdlBackend::onFocusChanged = options.focusChanged;
  if (options.install) options.install();
  for (auto& hook : RunHooks::onStart()) hook(run);
  const std::string start = run.startScene.empty() ? FirstScene() : run.startScene;
  if (!SceneManager::IsRegistered(start)) {
    std::cerr << "arrowsong: no scene named \"" << start << "\"\n";
    SdlBackend::onFocusChanged = nullptr;
    return 2;
  }
  engine.LoadSceneNow(start);

  // Every frame of the run, a player's or a script's, is paced to the display with input pumped
  // while it waits; the window closing or the screenshot being taken ends the run.
  int status = 0;
  bool windowDone = false;
  WindowFramePacing pacing(*window);
  harness.SetLoop(
      [&] {
        pacing.FrameStarts();
        engine.Frame();
        const double now = Time::realtimeSinceStartup;
        if (!options.screenshot.empty() && now >= options.screenshotAt) {
          if (!TakeScreenshot(options.screenshot)) {
            std::cerr << "arrowsong: the screenshot " << options.screenshot.string()
                      << " could not be written\n";
            status = 1;
          }
          windowDone = true;
          return;
        }
        if (options.quitAfter > 0 && now >= options.quitAfter) {
          windowDone = true;
          return;
        }
        pacing.FrameDone();
      },
      [&] { return windowDone || engine.quitRequested(); });
  const auto loopReport = [&] {
    const WindowFramePacing::Stats& s = pacing.stats();
    return nlohmann::json{{"kind", "window"},
                          {"renderer", window->RendererName()},
                          {"framesPaced", s.frames},
                          {"framesPacedToRefresh", s.pacedFrames},
                          {"inputPumps", s.pumps},
                          {"inputPumpsWhileDrawing", window->pumpsWhileDrawing()},
                          {"stampsFromServer", window->stampCounts().server},
                          {"stampsAtPump", window->stampCounts().pumped}};
  };
  int code = DriveRun(harness, run, script, wallStart, loopReport);
  if (code == 0) code = status;
  if (followed.followedSeconds() > 0)
    Debug::Log("audio clock drift: " + std::to_string(followed.drift() * 1000) + " ms over " +
               std::to_string(followed.followedSeconds()) + " s");
  SdlBackend::onFocusChanged = nullptr;
  return code;
}

}  // namespace arrowsong
