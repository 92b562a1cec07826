// Off-screen frames from the software renderer, sampled at the pixels the layout computes.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "../support/harnesses.hpp"
#include "../support/sdl_events.hpp"
#include "app/harness.hpp"
#include "app/window_run.hpp"
#include "platform/core/camera.hpp"
#include "platform/core/input.hpp"
#include "platform/core/scene.hpp"
#include "platform/core/sprite.hpp"
#include "platform/core/ui.hpp"
#include "platform/media/audio_device.hpp"
#include "platform/media/sdl_backend.hpp"

namespace arrowsong {
namespace {

// Runs the game off-screen on SDL and checks it from the outside. The fixture loads a small
// hand-built scene whose shapes sit at known places, tests run frames through the harness, and a
// screenshot is written to a PNG, read back and sampled at pixels worked out from the scene's
// numbers. Later tests push events into SDL's own queue and look at what the input state, the
// buttons or the engine make of them after the next frame. An event or a scene change counts only
// once a frame has run, so the order is change, frame, then check.
struct Rgb {
  int r, g, b;
};

// The bounds check covers the whole pixel array, not one row, so x must stay below the width or
// the sample comes from another row. Red is in bits 16 to 23, green in 8 to 15 and blue in 0 to 7;
// the top byte is ignored, so 0xff0000ff reads as {0, 0, 255}.
Rgb At(const Image32& img, int x, int y) {
  const uint32_t p = img.pixels.at(static_cast<size_t>(y) * img.width + x);
  return {static_cast<int>((p >> 16) & 0xff), static_cast<int>((p >> 8) & 0xff),
          static_cast<int>(p & 0xff)};
}

// Screen points count from the bottom; the PNG's rows from the top.
Rgb AtScreen(const Image32& img, float x, float y) {
  // The extra 1 is there because screen y 0 is the last row: in a 960-row image y 0 is row 959 and
  // y 100 is row 859.
  return At(img, static_cast<int>(x), img.height - 1 - static_cast<int>(y));
}

void ExpectRgb(Rgb got, Rgb want, const char* where, int tolerance = 3) {
  EXPECT_NEAR(got.r, want.r, tolerance) << where;
  EXPECT_NEAR(got.g, want.g, tolerance) << where;
  EXPECT_NEAR(got.b, want.b, tolerance) << where;
}

Sprite WhiteSquare(int size) {
  // The pixels are made by a callback, which captures the size by value so that it can still run
  // after this function has returned.
  return std::make_shared<SpriteAsset>("white", size, size, 1.0f, [size] {
    Image32 img;
    img.width = img.height = size;
    img.pixels.assign(static_cast<size_t>(size) * size, 0xffffffffu);
    return img;
  });
}

GameObject* Widget(const char* name, Transform* parent, Vec2 anchor, Vec2 pos, Vec2 size) {
  GameObject* o = GameObject::Create(name, parent);
  // The anchor is a fraction of the parent and the position is the widget's centre measured from
  // it: on a 540-wide canvas, anchor {0.5, 0} with position {0, 100} centres the widget at screen
  // (270, 100).
  o->AddComponent<RectTransform>()->At(anchor, pos, size);
  return o;
}

// One pixel is one world unit, centred: world (0,0) is screen (270,480).
void BuildTestScene(Scene&) {
  auto* cam = GameObject::Create("Main Camera")->AddComponent<Camera>();
  // This is half the height of the view, so 960 units span the window's 960 pixels.
  cam->orthographicSize = 480;
  cam->backgroundColor = Color::Black();
  cam->transform().localPosition = {0, 0, -10};

  // The green square sorts above the red one although it was made first.
  GameObject* green = GameObject::Create("Green");
  // World (-100, 200) is screen (170, 680). At half scale the 40-unit square covers x 160 to 180,
  // while the red one at the same centre covers 150 to 190, which leaves a red ring to sample at
  // 185.
  green->transform.localPosition = {-100, 200, 0};
  green->transform.localScale = {0.5f, 0.5f, 1};
  auto* gs = green->AddComponent<SpriteRenderer>();
  gs->sprite = WhiteSquare(40);
  gs->color = Color::Rgb(0x00ff00);
  gs->sortingOrder = 1;
  GameObject* red = GameObject::Create("Red");
  red->transform.localPosition = {-100, 200, 0};
  auto* rs = red->AddComponent<SpriteRenderer>();
  rs->sprite = WhiteSquare(40);
  rs->color = Color::Rgb(0xff0000);

  GameObject* trail = GameObject::Create("Trail");
  trail->transform.localPosition = {100, -300, 0};
  auto* tr = trail->AddComponent<TrailRenderer>();
  tr->time = 5;
  // Twenty wide is 10 to each side of the path at screen x 370, so a sample 15 to the side must be
  // background.
  tr->startWidth = tr->endWidth = 20;
  tr->startColor = tr->endColor = Color::Rgb(0xffff00);

  GameObject* canvas = GameObject::Create("Canvas");
  canvas->AddComponent<RectTransform>();
  canvas->AddComponent<Canvas>();
  Transform* c = &canvas->transform;
  Widget("Panel", c, {0, 0}, {60, 60}, {80, 80})->AddComponent<Image>()->color =
      Color::Rgb(0x0000ff);

  // The bar is centred at (270, 860) and covers x 170 to 370. At value 0.25 the fill should end at
  // 170 + 50 = 220, so 180 is fill and 300 is bare bar.
  GameObject* bar = Widget("Bar", c, {0.5f, 1}, {0, -100}, {200, 20});
  bar->AddComponent<Image>()->color = Color::Rgb(0x404040);
  auto* slider = bar->AddComponent<Slider>();
  slider->value = 0.25f;
  GameObject* fill = GameObject::Create("Fill", &bar->transform);
  fill->AddComponent<RectTransform>()->Stretch();
  fill->AddComponent<Image>()->color = Color::Rgb(0xff0000);

  GameObject* button = Widget("Button", c, {0.5f, 0}, {0, 100}, {100, 60});
  button->AddComponent<Image>()->color = Color::White();
  button->AddComponent<Button>();

  auto* title = Widget("Title", c, {0.5f, 0.5f}, {0, 0}, {400, 80})->AddComponent<Text>();
  title->text = "ARROWSONG";
  title->fontSize = 48;
  title->bold = true;
}

class SdlBackendTest : public ::testing::Test {
 protected:
  // The scene must be registered before it is loaded by name. The process id in the folder name
  // keeps test processes that run at the same time out of each other's files.
  void SetUp() override {
    h = std::make_unique<Harness>(OffscreenOptions(false));
    SceneManager::Register("WindowTest", BuildTestScene);
    h->engine().LoadSceneNow("WindowTest");
    dir =
        std::filesystem::temp_directory_path() / ("arrowsong_window_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
  }
  void TearDown() override {
    h.reset();
    std::filesystem::remove_all(dir);
    // The screen size is static and outlives the harness, so a test that resized the window would
    // otherwise pass its size on to the next.
    Screen::width = 540;
    Screen::height = 960;
  }
  Image32 Shot(const std::string& name) {
    const auto file = dir / name;
    // An ASSERT can't be used in a function that returns a value. If the shot fails, the test goes
    // on to the read, which throws when there is no file.
    EXPECT_TRUE(TakeScreenshot(file));
    return ReadPngFile(file);
  }
  std::unique_ptr<Harness> h;
  std::filesystem::path dir;
};

TEST_F(SdlBackendTest, DrawsSpritesTrailsAndWidgetsWhereTheLayoutPutsThem) {
  // The trail needs movement to have a path: the object climbs 20 units a frame from -300 to -100,
  // passing the sampled height of -200 at i = 5.
  for (int i = 1; i <= 10; ++i) {
    h->Find("Trail")->transform.localPosition = {100, -300.0f + 20 * i, 0};
    h->Frames(1);
  }
  const Image32 img = Shot("frame.png");
  ASSERT_EQ(img.width, 540);
  ASSERT_EQ(img.height, 960);

  ExpectRgb(AtScreen(img, 170, 680), {0, 255, 0}, "green sorted above red");
  ExpectRgb(AtScreen(img, 170 + 15, 680), {255, 0, 0}, "red around the smaller green");
  ExpectRgb(AtScreen(img, 170 + 25, 680), {0, 0, 0}, "background beyond the sprites");
  ExpectRgb(AtScreen(img, 370, 480 - 200), {255, 255, 0}, "trail along its path");
  ExpectRgb(AtScreen(img, 370 + 15, 480 - 200), {0, 0, 0}, "trail is its width wide");
  ExpectRgb(AtScreen(img, 60, 60), {0, 0, 255}, "panel image");
  ExpectRgb(AtScreen(img, 180, 860), {255, 0, 0}, "slider fill up to its value");
  ExpectRgb(AtScreen(img, 300, 860), {64, 64, 64}, "slider back past its value");
  ExpectRgb(AtScreen(img, 270, 100), {255, 255, 255}, "button at rest");

  // The title is white text centred in its box and nowhere else.
  int minX = 540, maxX = -1;
  // These rows are the title's box, 80 high about y 480. The trail stops near 380 and the sprites
  // start at 660, so bright green here can only come from the white text.
  for (int y = 440; y < 520; ++y)
    for (int x = 0; x < 540; ++x)
      if (AtScreen(img, static_cast<float>(x), static_cast<float>(y)).g > 200) {
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
      }
  // With no bright pixel the bounds keep their starting values, 540 and -1, and this fails.
  ASSERT_GT(maxX, minX) << "no title drawn";
  EXPECT_NEAR((minX + maxX) / 2.0, 270, 4);
  EXPECT_GT(maxX - minX, 150);
  EXPECT_LT(maxX - minX, 400);
}

TEST_F(SdlBackendTest, HeldButtonLooksPressedAndRendersRepeatably) {
  h->Frames(1);
  const Image32 before = Shot("a.png");
  // No frame runs between the two shots, so the scene is the same and the pixels are compared with
  // no tolerance.
  EXPECT_EQ(before.pixels, Shot("b.png").pixels)
      << "the software renderer must repeat itself exactly";

  h->PointerDown("Canvas/Button");
  h->Frames(1);
  const Rgb held = AtScreen(Shot("held.png"), 270, 100);
  // A held button is darker than its resting 255 but must still be drawn, hence a range and not an
  // exact shade.
  EXPECT_LT(held.r, 200);
  EXPECT_GT(held.r, 100);
  h->PointerUp("Canvas/Button");
  h->Frames(1);
  ExpectRgb(AtScreen(Shot("released.png"), 270, 100), {255, 255, 255}, "released");
}

TEST_F(SdlBackendTest, HiddenAndDisabledThingsAreNotDrawn) {
  // Two ways of hiding are covered: a whole object made inactive, and one component disabled on an
  // object that stays active.
  h->Find("Canvas/Panel")->SetActive(false);
  h->Find("Red")->GetComponent<SpriteRenderer>()->SetEnabled(false);
  h->Get<Slider>("Canvas/Bar").value = 1;
  h->Frames(1);
  const Image32 img = Shot("hidden.png");
  ExpectRgb(AtScreen(img, 60, 60), {0, 0, 0}, "inactive panel");
  // The green square ends at x 180, so with the red one off nothing else covers 185.
  ExpectRgb(AtScreen(img, 170 + 15, 680), {0, 0, 0}, "disabled renderer");
  ExpectRgb(AtScreen(img, 360, 860), {255, 0, 0}, "full slider");
}

// This stands outside the fixture because it needs no harness to be alive. The driver variable is
// set before the back end is created, since SDL reads it when its video starts.
TEST(SdlBackendScreenshot, FailsCleanlyWithoutAFrameOrAWritablePath) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  WindowOptions w;
  w.software = true;
  auto backend = CreateSdlBackend(w);
  EXPECT_FALSE(backend->Screenshot("/tmp/never.png")) << "nothing drawn yet";
  EXPECT_FALSE(TakeScreenshot("/tmp/never.png")) << "no engine running";
  EXPECT_THROW(ReadPngFile("/nonexistent/x.png"), std::runtime_error);
}

}  // namespace
}  // namespace arrowsong

namespace arrowsong {
namespace {

// A landscape window: the portrait canvas keeps its scale and sits centred, the world camera
// widens, and the frame still fills the whole window.
TEST_F(SdlBackendTest, AResizedWindowTakesTheCanvasToItsEdges) {
  auto* backend = dynamic_cast<SdlBackend*>(h->engine().renderer());
  ASSERT_NE(backend, nullptr);
  // Only the width changes, so sizes and heights on the screen stay as they were and just the
  // horizontal places need working out again.
  backend->SetWindowSize(1080, 960);
  h->Frames(2);
  EXPECT_EQ(Screen::width, 1080);
  EXPECT_EQ(Screen::height, 960);
  const Image32 img = Shot("wide.png");
  ASSERT_EQ(img.width, 1080);
  ExpectRgb(AtScreen(img, 60, 60), {0, 0, 255}, "the panel keeps to the window's left edge");
  // If the 540-wide canvas sat in the middle, its left edge would be at (1080 - 540) / 2 = 270 and
  // the panel's centre at 330.
  ExpectRgb(AtScreen(img, 270 + 60, 60), {0, 0, 0}, "not centred between bars");
  ExpectRgb(AtScreen(img, 540 - 100, 680), {0, 255, 0}, "world sprite about the window's centre");
}

}  // namespace
}  // namespace arrowsong

namespace arrowsong {
namespace {

using testing::PushKey;

void PushMouse(bool down, int x, int y) {
  SDL_Event e{};
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.button = SDL_BUTTON_LEFT;
  e.button.x = x;
  e.button.y = y;
  // SDL copies the event into its queue, so a local one is enough.
  SDL_PushEvent(&e);
}

void PushWindowEvent(Uint8 event) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = event;
  SDL_PushEvent(&e);
}

TEST_F(SdlBackendTest, KeysReachTheGameAsItsOwnKeys) {
  struct Case {
    SDL_Keycode sdl;
    Key key;
  };
  const Case cases[] = {
      {SDLK_LEFT, Key::LeftArrow},   {SDLK_d, Key::LeftArrow},  {SDLK_DOWN, Key::DownArrow},
      {SDLK_f, Key::DownArrow},      {SDLK_UP, Key::UpArrow},   {SDLK_j, Key::UpArrow},
      {SDLK_RIGHT, Key::RightArrow}, {SDLK_k, Key::RightArrow}, {SDLK_ESCAPE, Key::Escape}};
  for (const Case& c : cases) {
    SCOPED_TRACE(SDL_GetKeyName(c.sdl));
    PushKey(c.sdl, true);
    h->Frames(1);
    EXPECT_TRUE(Input::GetKeyDown(c.key));
    // The release has to be read before the next case: two SDL keys share each arrow, and a press
    // counts as new only if that arrow is up.
    PushKey(c.sdl, false);
    h->Frames(1);
    EXPECT_TRUE(Input::GetKeyUp(c.key));
  }
  // Keys the game does not use change nothing.
  PushKey(SDLK_q, true);
  h->Frames(1);
  for (Key k : {Key::LeftArrow, Key::DownArrow, Key::UpArrow, Key::RightArrow, Key::Escape})
    EXPECT_FALSE(Input::GetKeyDown(k));
}

// SDL stamps an event when it comes in; the game keeps that moment on the monotonic clock, so a
// frame that reads it late does not move it.
TEST_F(SdlBackendTest, EventsKeepTheMomentTheyCameInNotTheFrameThatReadsThem) {
  h->Frames(1);
  const double pushed = MonotonicSeconds();
  PushKey(SDLK_LEFT, true);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  h->Frames(1);
  ASSERT_EQ(Input::KeyEvents().size(), 1u);
  const double stamp = Input::KeyEvents()[0].stamp;
  // SDL's stamps are in whole milliseconds, so the match can't be exact.
  EXPECT_NEAR(stamp, pushed, 0.002);
  // The sleep lasts at least 30 ms, so the stamp must be well in the past by now; a stamp taken
  // when the frame read the event would be almost fresh.
  EXPECT_LT(stamp, MonotonicSeconds() - 0.025);
  PushKey(SDLK_LEFT, false);
  h->Frames(1);
}

// A frame given a moment is drawn to the end, then shown at that moment, not before; the moment is
// for that frame only.
TEST_F(SdlBackendTest, AFrameGivenAMomentIsDrawnFirstAndShownAtIt) {
  auto* window = dynamic_cast<SdlBackend*>(h->engine().renderer());
  ASSERT_NE(window, nullptr);
  h->Frames(1);
  // The 30 ms must be longer than drawing the frame takes, or there would be no wait left to
  // measure.
  const double at = MonotonicSeconds() + 0.030;
  window->PresentAt(at);
  h->Frames(1);
  const SdlBackend::PresentTiming shown = window->lastPresent();
  EXPECT_LT(shown.drawn, at);
  EXPECT_GE(shown.called, at);
  EXPECT_GE(shown.returned, shown.called);
  h->Frames(1);
  const SdlBackend::PresentTiming next = window->lastPresent();
  EXPECT_LT(next.called - next.drawn, 0.020) << "the next frame waited too";
}

// The mouse arrives in window points from the top; the game sees pixels from the bottom.
TEST_F(SdlBackendTest, TheMousePressesAndReleasesTheControlUnderIt) {
  auto& button = h->Get<Button>("Canvas/Button");
  PushMouse(true, 270, 960 - 100);
  h->Frames(1);
  EXPECT_TRUE(button.pressed());
  PushMouse(false, 270, 960 - 100);
  h->Frames(1);
  EXPECT_FALSE(button.pressed());
  // Game y is 860 here. If the y axis were not flipped, this point would land on the button's
  // centre at (270, 100).
  PushMouse(true, 270, 100);  // the top of the window, far from the button
  h->Frames(1);
  EXPECT_FALSE(button.pressed());
  PushMouse(false, 270, 100);
  h->Frames(1);
}

TEST_F(SdlBackendTest, FocusChangesReachTheHookAndClosingAsksTheEngineToQuit) {
  std::vector<bool> seen;
  SdlBackend::onFocusChanged = [&](bool focused) { seen.push_back(focused); };
  PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
  PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
  h->Frames(1);
  // The hook is static and its lambda refers to the local vector, so it must be cleared before the
  // test returns.
  SdlBackend::onFocusChanged = nullptr;
  EXPECT_EQ(seen, (std::vector<bool>{false, true}));
  // Checked before the quit event is pushed, so that the later true can only come from that event
  // and not from losing focus.
  EXPECT_FALSE(h->engine().quitRequested());
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
  h->Frames(1);
  EXPECT_TRUE(h->engine().quitRequested());
}

}  // namespace
}  // namespace arrowsong
