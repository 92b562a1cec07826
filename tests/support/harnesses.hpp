#pragma once
// Harnesses the engine-level tests share.

#include <cstdlib>
#include <memory>
#include <string>

#include "app/harness.hpp"
#include "content/play_rate.hpp"
#include "content/progress_store.hpp"
#include "gameplay/game_manager.hpp"
#include "menus/free_play_menu_manager.hpp"
#include "menus/menu_manager.hpp"
#include "platform/core/log.hpp"
#include "platform/core/scene.hpp"
#include "platform/core/time.hpp"
#include "platform/data/prefs.hpp"
#include "platform/media/sdl_backend.hpp"
#include "standins/push_service.hpp"
#include "standins/rate_prompt.hpp"
#include "standins/url_opener.hpp"

namespace arrowsong {

// What tests share through the process, put back as a fresh run has it: no log records, an empty
// in-memory store, game time at normal speed, songs at 1.0x, no song chosen or decided, no recorded
// web addresses or pushes, the title menu's ad count at zero and the rate prompt on the real clock.
// The log is quiet while a test runs (`quiet`, for SetUp) and echoes again after it (false, for
// TearDown).
inline void ResetSharedState(bool quiet = true) {
  Debug::SetEcho(!quiet);
  Debug::ClearRecords();
  Prefs::OpenMemory();
  Time::timeScale = 1;
  StoryPlace() = 0;
  TakeHandedSongChoice();  // a choice handed in one test is not played in the next
  play_rate::RunRate() = 1.0;
  FreePlayMenuManager::PickedRatePercent() = play_rate::kNormalPercent;
  GameManager::songDecided = nullptr;
  MenuManager::countAds = 0;
  UrlOpener::ClearRecord();
  PushService::Default().Reset();
  RatePrompt::SetClock(nullptr);
}

// The engine alone, without the game, on a scene named `scene` made by `build` (by default one
// empty object), with a quiet log.
inline std::unique_ptr<Harness> BareHarness(const std::string& scene = "Bare",
                                            SceneBuilder build = nullptr) {
  ResetSharedState();
  HarnessOptions o;
  o.installGame = false;
  o.adNetwork = false;
  auto h = std::make_unique<Harness>(std::move(o));
  SceneManager::Register(
      scene, build ? std::move(build) : [](Scene& s) { s.CreateObject("root"); });
  h->engine().LoadSceneNow(scene);
  return h;
}

// Frames drawn off-screen by SDL's software renderer, which gives the same pixels on every run.
inline HarnessOptions OffscreenOptions(bool installGame) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  HarnessOptions o;
  o.installGame = installGame;
  WindowOptions w;
  w.software = true;
  w.vsync = false;
  o.engine.renderer = CreateSdlBackend(w);
  return o;
}

// The engine alone (no game, no ad service) drawing through an SDL back end of `width` x
// `height`, vsync off: off-screen or in the display's window as SDL_VIDEODRIVER says.
inline HarnessOptions BareWindowOptions(bool software, int width, int height) {
  HarnessOptions o;
  o.installGame = false;
  o.adNetwork = false;
  WindowOptions w;
  w.software = software;
  w.vsync = false;
  w.width = width;
  w.height = height;
  o.engine.renderer = CreateSdlBackend(w);
  return o;
}

// The fixtures' first free-play song at week 0, drawn off-screen by the software renderer in a
// window of `width` x `height`, vsync off.
inline HarnessOptions FixtureSongWindowOptions(int width, int height) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  HarnessOptions o = BareWindowOptions(true, width, height);
  o.installGame = o.adNetwork = true;
  o.assets = ARROWSONG_SOURCE_DIR "/tests/fixtures/assets";
  o.prefs = {{keys::kGameMode, modes::kFreePlay}, {keys::kFreePlaySong, "1"}, {keys::kWeek, "0"}};
  return o;
}

}  // namespace arrowsong
