#include "app/window_run.hpp"

#include <chrono>
#include <iostream>
#include <stdexcept>
#include <thread>

#include "platform/engine.hpp"
#include "platform/log.hpp"
#include "platform/random.hpp"
#include "platform/resources.hpp"
#include "platform/sdl_audio_clock.hpp"
#include "scenes/all_scenes.hpp"

namespace arrowsong {
namespace {

// Without vsync (or off-screen) frames would spin as fast as the CPU goes; no display needs more.
constexpr double kMinFrameSeconds = 1.0 / 120.0;

}  // namespace

bool TakeScreenshot(const std::filesystem::path& file) {
  if (!Engine::Exists() || !Engine::Get().renderer()) return false;
  return Engine::Get().renderer()->Screenshot(file);
}

int RunWindowed(const WindowRunOptions& options) {
  std::unique_ptr<SdlBackend> backend;
  try {
    backend = CreateSdlBackend(options.window);
  } catch (const std::runtime_error& e) {
    std::cerr << "arrowsong: " << e.what() << "; use --headless to run without a window\n";
    return 1;
  }
  EngineOptions engineOptions;
  engineOptions.audio = OpenAudioDevice(!options.sound);
  auto clock = std::make_unique<AudioFollowingClock>(*engineOptions.audio);
  const AudioFollowingClock& followed = *clock;
  engineOptions.clock = std::move(clock);
  engineOptions.renderer = std::move(backend);
  Engine engine(std::move(engineOptions));
  SdlBackend::onFocusChanged = options.focusChanged;
  Random::InitState(options.seed ? options.seed
                                 : static_cast<uint64_t>(
                                       std::chrono::steady_clock::now().time_since_epoch().count()));
  Resources::SetRoot(options.assets.empty() ? Resources::FindDefaultRoot() : options.assets);
  if (options.install) options.install();
  else InstallGame();
  if (!options.startScene.empty()) engine.LoadSceneNow(options.startScene);

  int status = 0;
  using Steady = std::chrono::steady_clock;
  auto next = Steady::now();
  while (!engine.quitRequested()) {
    engine.Frame();
    const double now = Time::realtimeSinceStartup;
    if (!options.screenshot.empty() && now >= options.screenshotAt) {
      if (!TakeScreenshot(options.screenshot)) {
        std::cerr << "arrowsong: the screenshot " << options.screenshot.string() << " could not be written\n";
        status = 1;
      }
      break;
    }
    if (options.quitAfter > 0 && now >= options.quitAfter) break;
    next += std::chrono::duration_cast<Steady::duration>(std::chrono::duration<double>(kMinFrameSeconds));
    const auto t = Steady::now();
    if (next > t) std::this_thread::sleep_until(next);
    else next = t;
  }
  if (followed.followedSeconds() > 0)
    Debug::Log("audio clock drift: " + std::to_string(followed.drift() * 1000) + " ms over " +
               std::to_string(followed.followedSeconds()) + " s");
  SdlBackend::onFocusChanged = nullptr;
  Resources::ClearCache();
  return status;
}

}  // namespace arrowsong
