#pragma once
// Harnesses the engine-level tests share.

#include <cstdlib>
#include <memory>
#include <string>

#include "app/harness.hpp"
#include "platform/core/log.hpp"
#include "platform/core/scene.hpp"
#include "platform/media/sdl_backend.hpp"

namespace arrowsong {

// The engine alone, without the game, on a scene named `scene` made by `build` (by default one
// empty object), with a quiet log.
inline std::unique_ptr<Harness> BareHarness(const std::string& scene = "Bare",
                                            SceneBuilder build = nullptr) {
  Debug::SetEcho(false);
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

}  // namespace arrowsong
