// Keys and pad buttons through the real window back end: SDL key events, with SDL's own stamps,
// and a virtual pad's buttons move the focus over the title's controls, draw its mark and choose.

#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "../support/harnesses.hpp"
#include "../support/keys.hpp"
#include "app/harness.hpp"
#include "app/window_run.hpp"
#include "menus/menu_manager.hpp"
#include "menus/settings_menu.hpp"
#include "platform/core/camera.hpp"
#include "platform/core/draw_list.hpp"
#include "platform/media/sdl_backend.hpp"

namespace arrowsong {
namespace {

// A key going down or up as the windowing system reports it, into SDL's own queue.
void PushKey(SDL_Keycode key, bool down) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.sym = key;
  e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
  e.key.timestamp = SDL_GetTicks();
  ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
}

class KeyboardWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSharedState();
    h = std::make_unique<Harness>(OffscreenOptions(true));
    h->engine().LoadSceneNow(kMainScene);
    h->Frames(2);
  }
  void TearDown() override {
    h.reset();
    ResetSharedState(false);
  }
  void Key(SDL_Keycode key) {
    PushKey(key, true);
    h->Frames(1);
    PushKey(key, false);
    h->Frames(1);
  }
  std::unique_ptr<Harness> h;
};

TEST_F(KeyboardWindowTest, SdlKeyEventsMoveTheFocusDrawItsMarkAndChoose) {
  EXPECT_EQ(FocusedPath(), "Canvas/StartButton");
  Key(SDLK_DOWN);
  EXPECT_EQ(FocusedPath(), "Canvas/RateButton");
  Key(SDLK_TAB);
  EXPECT_EQ(FocusedPath(), "Canvas/SettingsButton");
  PushKey(SDLK_LSHIFT, true);
  Key(SDLK_TAB);
  PushKey(SDLK_LSHIFT, false);
  EXPECT_EQ(FocusedPath(), "Canvas/RateButton") << "Shift+Tab goes back";
  Key(SDLK_RIGHT);
  ASSERT_EQ(FocusedPath(), "Canvas/SettingsButton");

  // The window's pixels: the mark's colour just outside the control's left edge, halfway up.
  const auto file = std::filesystem::temp_directory_path() /
                    ("arrowsong_focus_" + std::to_string(::getpid()) + ".png");
  ASSERT_TRUE(TakeScreenshot(file));
  if (const char* keep = std::getenv("ARROWSONG_KEEP_SHOT"))
    std::filesystem::copy_file(file, keep, std::filesystem::copy_options::overwrite_existing);
  const Image32 shot = ReadPngFile(file);
  std::filesystem::remove(file);
  const Rect r = h->Get<RectTransform>("Canvas/SettingsButton").ScreenRect();
  auto rgb = [&](float x, float yUp) {
    const int px = static_cast<int>(x), py = static_cast<int>(Screen::height - yUp);
    return shot.pixels.at(static_cast<size_t>(py) * shot.width + px) & 0xffffffu;
  };
  const Color m = DrawList::kFocusMarkColor;
  const uint32_t mark = (static_cast<uint32_t>(m.r * 255 + 0.5f) << 16) |
                        (static_cast<uint32_t>(m.g * 255 + 0.5f) << 8) |
                        static_cast<uint32_t>(m.b * 255 + 0.5f);
  const uint32_t ring = rgb(r.x - 5, r.y + r.height / 2);
  EXPECT_EQ(ring, mark) << std::hex << ring;
  const uint32_t around = rgb(r.x - 20, r.y + r.height / 2);
  EXPECT_NE(around, ring) << "the ring is a ring, not a fill";

  Key(SDLK_RETURN);
  ASSERT_TRUE(h->RunUntil([&] { return h->ActiveScene() == kSettingsScene; }, 2));
  Key(SDLK_ESCAPE);
  ASSERT_TRUE(h->RunUntil([&] { return h->ActiveScene() == kMainScene; }, 2));
}

TEST_F(KeyboardWindowTest, AVirtualPadsDPadAndFaceButtonsMoveChooseAndGoBack) {
  // An off-screen window never has the focus; SDL would hold a pad's buttons back from it.
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  const int index =
      SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, SDL_CONTROLLER_BUTTON_MAX, 0);
  ASSERT_GE(index, 0) << SDL_GetError();
  h->Frames(2);
  ASSERT_FALSE(Input::Pads().empty());
  SDL_Joystick* pad = SDL_JoystickFromInstanceID(Input::Pads().back().id);
  ASSERT_NE(pad, nullptr);
  auto button = [&](SDL_GameControllerButton b) {
    SDL_JoystickSetVirtualButton(pad, b, 1);
    h->Frames(1);
    SDL_JoystickSetVirtualButton(pad, b, 0);
    h->Frames(1);
  };
  button(SDL_CONTROLLER_BUTTON_DPAD_DOWN);
  button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
  EXPECT_EQ(FocusedPath(), "Canvas/SettingsButton");
  button(SDL_CONTROLLER_BUTTON_A);
  EXPECT_TRUE(h->RunUntil([&] { return h->ActiveScene() == kSettingsScene; }, 2));
  button(SDL_CONTROLLER_BUTTON_B);
  EXPECT_TRUE(h->RunUntil([&] { return h->ActiveScene() == kMainScene; }, 2));
  SDL_JoystickDetachVirtual(index);
}

}  // namespace
}  // namespace arrowsong
