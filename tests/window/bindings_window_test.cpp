// Bindings as the window's keys reach them: SDL key events pushed into the off-screen window play
// whatever the stored binding names them, however the player typed its case, and the retry key
// comes through as the game's retry.

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include "../support/harnesses.hpp"
#include "../support/sdl_events.hpp"
#include "app/harness.hpp"
#include "content/settings.hpp"
#include "platform/core/input.hpp"
#include "platform/core/scene.hpp"
#include "platform/data/prefs.hpp"

namespace arrowsong {
namespace {

using testing::PushKey;

TEST(BindingsWindowTest, StoredNamesInAnyCasePlayTheKeysSdlReports) {
  ResetSharedState();
  Harness h(OffscreenOptions(false));
  SceneManager::Register("Bare", [](Scene& s) { s.CreateObject("root"); });
  h.engine().LoadSceneNow("Bare");
  // As a player editing the store by hand might leave them.
  Prefs::SetString(std::string(settings::Of(settings::Action::Left).key), "LEFT,q,,");
  Prefs::SetString(std::string(settings::Of(settings::Action::Retry).key), "tab,");
  settings::ApplyAll();
  struct Case {
    SDL_Keycode sdl;
    Key key;
  };
  const Case cases[] = {
      {SDLK_LEFT, Key::LeftArrow}, {SDLK_q, Key::LeftArrow}, {SDLK_TAB, Key::Retry}};
  for (const Case& c : cases) {
    SCOPED_TRACE(SDL_GetKeyName(c.sdl));
    PushKey(c.sdl, true);
    h.Frames(1);
    EXPECT_TRUE(Input::GetKeyDown(c.key));
    PushKey(c.sdl, false);
    h.Frames(1);
    EXPECT_TRUE(Input::GetKeyUp(c.key));
  }
  // The default retry key is the one left of 1, by SDL's name for it.
  settings::ResetAll();
  PushKey(SDLK_BACKQUOTE, true);
  h.Frames(1);
  EXPECT_TRUE(Input::GetKeyDown(Key::Retry));
  PushKey(SDLK_BACKQUOTE, false);
  h.Frames(1);
  // Back to the defaults: D plays its lane again and Tab no longer retries.
  PushKey(SDLK_d, true);
  h.Frames(1);
  EXPECT_TRUE(Input::GetKeyDown(Key::LeftArrow));
  PushKey(SDLK_d, false);
  PushKey(SDLK_TAB, true);
  h.Frames(1);
  EXPECT_FALSE(Input::GetKeyDown(Key::Retry));
  PushKey(SDLK_TAB, false);
  h.Frames(1);
}

}  // namespace
}  // namespace arrowsong
