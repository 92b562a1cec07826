// Dropping the draws nothing shows changes no pixel: a stage with pictures under an opaque
// backdrop, widgets under opaque cards, words and a masked list under a cover, see-through and
// partly covered layers that must stay, drawn through the real back end with the dropping on and
// off, with both renderers, and compared pixel for pixel.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "../support/harnesses.hpp"
#include "../support/xvfb_child.hpp"
#include "app/window_run.hpp"
#include "art/art.hpp"
#include "platform/core/camera.hpp"
#include "platform/core/draw_list.hpp"
#include "platform/core/scene.hpp"
#include "platform/core/sprite.hpp"
#include "platform/core/ui.hpp"
#include "platform/media/sdl_backend.hpp"

namespace arrowsong {
namespace {

constexpr int kWidth = 540, kHeight = 960;
constexpr const char* kChildVariable = "ARROWSONG_HIDDEN_DRAWS_CHILD";

GameObject* Widget(Scene& s, const std::string& name, Transform* parent, Rect r) {
  GameObject* o = s.CreateObject(name, parent);
  o->AddComponent<RectTransform>()->At({0, 0}, {r.x + r.width / 2, r.y + r.height / 2},
                                       {r.width, r.height});
  return o;
}

// A sprite of the world at `at`, `scale` times its size, turned `degrees`.
SpriteRenderer* Put(Scene& s, Sprite sprite, Vec3 at, int order, Vec3 scale = {1, 1, 1},
                    float degrees = 0) {
  GameObject* o = s.CreateObject(sprite->name);
  o->transform.localPosition = at;
  o->transform.localScale = scale;
  o->transform.localEulerAngles = {0, 0, degrees};
  auto* r = o->AddComponent<SpriteRenderer>();
  r->sprite = std::move(sprite);
  r->sortingOrder = order;
  return r;
}

void BuildLayers(Scene& s) {
  auto* cam = s.CreateObject("Main Camera")->AddComponent<Camera>();
  cam->orthographicSize = 480;
  // Notes under the opaque backdrop: all hidden. See-through columns and notes over it, one
  // turned, all at fractional places.
  for (int lane = 0; lane < 4; ++lane)
    Put(s, art::Note(lane), {-150.0f + lane * 100, 120.0f - lane * 61.3f, 0}, -5);
  Put(s, art::Backdrop(2), {0, 0, 0}, 0);
  for (int lane = 0; lane < 4; ++lane) {
    Put(s, art::LaneColumn(), {-150.0f + lane * 100, 0, 0}, 1, {5.3f, 3.71f, 1})->color = {1, 1, 1,
                                                                                           0.6f};
    Put(s, art::Note(lane), {-150.3f + lane * 100, -200.0f + lane * 97.3f, 0}, 2, {1, 1, 1},
        lane == 2 ? 30.0f : 0.0f);
  }
  GameObject* canvas = s.CreateObject("Canvas");
  canvas->AddComponent<Canvas>();
  canvas->AddComponent<RectTransform>()->Stretch();
  // A panel, words and a masked list, then an opaque card over all of them but the panel's rim.
  GameObject* panel = Widget(s, "Panel", &canvas->transform, {40.5f, 600.3f, 300, 200});
  Image* img = panel->AddComponent<Image>();
  img->sprite = art::Panel();
  img->type = Image::Type::Sliced;
  Text* words = Widget(s, "Words", &canvas->transform, {60, 640, 200, 60})->AddComponent<Text>();
  words->text = "HIDDEN WORDS";
  words->fontSize = 28;
  GameObject* list = Widget(s, "List", &canvas->transform, {60, 700, 240, 80});
  list->AddComponent<RectMask>();
  for (int i = 0; i < 3; ++i)
    Widget(s, "Row", &list->transform, {0, i * 40.0f, 400, 36})->AddComponent<Image>()->color =
        Color::Rgb(0x406080 + i * 0x101010, 0.7f);
  Text* row = Widget(s, "Row Words", &list->transform, {0, 0, 240, 36})->AddComponent<Text>();
  row->text = "CUT WORDS";
  row->fontSize = 20;
  // A sliver that the card covers but for its left edge: it must stay.
  Widget(s, "Sliver", &canvas->transform, {44, 650, 30, 30})->AddComponent<Image>()->color =
      Color::Rgb(0xf0e040);
  Widget(s, "Card", &canvas->transform, {45.5f, 605.5f, 290, 190})->AddComponent<Image>()->color =
      Color::Rgb(0x302040);
  // Words on the card, a see-through veil over part of it, a card half over the veil.
  Text* shown = Widget(s, "Shown", &canvas->transform, {60, 700, 200, 40})->AddComponent<Text>();
  shown->text = "SHOWN";
  shown->fontSize = 24;
  Widget(s, "Veil", &canvas->transform, {20, 500, 500, 150})->AddComponent<Image>()->color =
      Color::Rgb(0x000000, 0.4f);
  Widget(s, "Half", &canvas->transform, {300, 450, 200, 100})->AddComponent<Image>()->color =
      Color::Rgb(0x70a050);
}

Image32 Shot(Harness& h, const std::string& tag) {
  const auto file = std::filesystem::temp_directory_path() /
                    ("arrowsong_hidden_draws_" + tag + std::to_string(::getpid()) + ".png");
  h.Frames(1);
  EXPECT_TRUE(TakeScreenshot(file));
  Image32 shot = ReadPngFile(file);
  std::filesystem::remove(file);
  return shot;
}

void ExpectSamePixels(bool software) {
  ResetSharedState();
  HarnessOptions o = BareWindowOptions(software, kWidth, kHeight);
  auto* window = static_cast<SdlBackend*>(o.engine.renderer.get());
  Harness h(std::move(o));
  SceneManager::Register("Layers", BuildLayers);
  h.engine().LoadSceneNow("Layers");
  h.Frames(4);
  DrawList::SetCulling(true);
  const Image32 culled = Shot(h, "on");
  const DrawStats stats = window->drawStatsLastFrame();
  DrawList::SetCulling(false);
  const Image32 whole = Shot(h, "off");
  DrawList::SetCulling(true);
  // The buried notes, the list's rows and words, and the panel's middle, under the card.
  EXPECT_GE(stats.culled, 4 + 3 + 1 + 1) << window->RendererName();
  EXPECT_LT(stats.overdraw(), 3);
  ASSERT_EQ(culled.width, kWidth);
  ASSERT_EQ(culled.height, kHeight);
  ASSERT_EQ(whole.pixels.size(), culled.pixels.size());
  long differ = 0;
  for (size_t i = 0; i < culled.pixels.size(); ++i) differ += culled.pixels[i] != whole.pixels[i];
  EXPECT_EQ(differ, 0) << window->RendererName();
}

TEST(HiddenDraws, DroppingThemChangesNoPixelInSoftware) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  ExpectSamePixels(true);
}

// The accelerated renderer needs a window: this test runs itself again inside xvfb-run.
TEST(HiddenDraws, DroppingThemChangesNoPixelAccelerated) {
  if (std::getenv(kChildVariable)) {
    ExpectSamePixels(false);
    return;
  }
  const auto child = RunTestUnderXvfb("HiddenDraws.DroppingThemChangesNoPixelAccelerated",
                                      kChildVariable, "1", "1024x1400x24");
  if (!child) GTEST_SKIP() << "xvfb-run is not installed";
  ExpectChildPassed(*child);
}

}  // namespace
}  // namespace arrowsong
