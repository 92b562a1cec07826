// The walk both back ends draw from: what a frame's commands are, in what order, and where, for
// the world's sprites and trails and a canvas's widgets (pressed and dimmed buttons, pictures
// without pixels, sliced panels, sliders, masks, text).

#include <gtest/gtest.h>

#include <cmath>

#include <string>
#include <vector>

#include "../support/harnesses.hpp"
#include "app/harness.hpp"
#include "platform/core/animator.hpp"
#include "platform/core/camera.hpp"
#include "platform/core/draw_list.hpp"
#include "platform/core/prewarm.hpp"
#include "platform/core/scene.hpp"
#include "platform/core/time.hpp"
#include "platform/core/ui.hpp"

namespace arrowsong {
namespace {

using Kind = DrawCommand::Kind;

// A see-through picture (so nothing it is drawn over is hidden): the recorder only needs its size
// and name.
Sprite Picture(const std::string& name, int w, int h, float ppu = 1, float border = 0) {
  return std::make_shared<SpriteAsset>(
      name, w, h, ppu,
      [w, h] {
        Image32 img;
        img.width = w;
        img.height = h;
        img.pixels.assign(static_cast<size_t>(w) * h, 0x80ffffffu);
        return img;
      },
      border);
}

// Keeps every command with what it points at; a picture named "broken" has no texture.
class Recorder final : public DrawTarget {
 public:
  struct Entry {
    DrawCommand cmd;
    std::string picture, text;
    std::vector<TrailVertex> ribbon;
    std::vector<Vec2> cap;
  };
  std::vector<Entry> entries;
  std::vector<std::string> prewarmed;

  DrawTexture TextureOf(const SpriteAsset& sprite) override {
    if (sprite.name == "broken") return 0;
    names_.push_back(sprite.name);
    return names_.size();
  }
  void Prewarm(const std::shared_ptr<const AnimatorController>& c) override {
    prewarmed.push_back(c->states.empty() ? "" : c->states[0].name);
  }
  void Draw(const DrawCommand& c) override {
    Entry e{c,
            c.texture ? names_[c.texture - 1] : "",
            c.text ? *c.text : "",
            {c.ribbon.begin(), c.ribbon.end()},
            {c.cap.begin(), c.cap.end()}};
    e.cmd.text = nullptr;
    e.cmd.ribbon = {};
    e.cmd.cap = {};
    entries.push_back(std::move(e));
  }

  // The commands of one kind, in order.
  std::vector<Entry> Of(Kind kind) const {
    std::vector<Entry> out;
    for (const Entry& e : entries)
      if (e.cmd.kind == kind) out.push_back(e);
    return out;
  }

 private:
  std::vector<std::string> names_;
};

void ExpectRect(const Rect& r, float x, float y, float w, float h) {
  EXPECT_FLOAT_EQ(r.x, x);
  EXPECT_FLOAT_EQ(r.y, y);
  EXPECT_FLOAT_EQ(r.width, w);
  EXPECT_FLOAT_EQ(r.height, h);
}

class DrawListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Screen::width = 540;
    Screen::height = 960;
    // 540x960 pixels, half height 480 units: one unit is one pixel, the origin mid-screen.
    h = BareHarness("Draw", [](Scene& s) {
      auto* cam = s.CreateObject("Main Camera")->AddComponent<Camera>();
      cam->orthographicSize = 480;
      cam->backgroundColor = Color::Rgb(0x102030);
    });
    canvas = GameObject::Create("Canvas");
    canvas->AddComponent<Canvas>();
  }
  void TearDown() override { ResetSharedState(false); }

  SpriteRenderer* SpriteAt(const std::string& name, Vec3 at, int order) {
    GameObject* o = GameObject::Create(name);
    o->transform.localPosition = at;
    auto* r = o->AddComponent<SpriteRenderer>();
    r->sprite = Picture(name, 64, 32);
    r->sortingOrder = order;
    return r;
  }
  // A widget of `size` pixels whose lower-left corner is `corner` from its parent's (the
  // canvas's by default: the screen's lower-left corner).
  GameObject* Widget(const std::string& name, Vec2 corner, Vec2 size,
                     GameObject* parent = nullptr) {
    GameObject* o = GameObject::Create(name, &(parent ? parent : canvas)->transform);
    o->AddComponent<RectTransform>()->At({0, 0}, corner + size * 0.5f, size);
    return o;
  }
  Recorder Frame() {
    Canvas::LayoutAll();
    Recorder r;
    list.Emit(r);
    return r;
  }

  std::unique_ptr<Harness> h;
  GameObject* canvas = nullptr;
  DrawList list;
};

TEST_F(DrawListTest, TheBackgroundThenTheWorldBySortingOrderThenTheCanvases) {
  SpriteAt("late", {0, 0, 0}, 2);
  SpriteAt("first tie", {0, 0, 0}, 1);
  SpriteAt("second tie", {0, 0, 0}, 1);
  SpriteAt("far off", {2000, 0, 0}, 0);  // beyond the screen's edge: not drawn
  Widget("under", {0, 0}, {10, 10})->AddComponent<Image>()->sprite = Picture("under", 8, 8);
  GameObject* top = GameObject::Create("Top Canvas");
  top->AddComponent<Canvas>()->sortingOrder = 5;
  GameObject* topImage = GameObject::Create("top", &top->transform);
  topImage->AddComponent<RectTransform>()->At({0.5f, 0.5f}, {0, 0}, {10, 10});
  topImage->AddComponent<Image>()->sprite = Picture("top", 8, 8);
  // A canvas inside a canvas is drawn with its parent's widgets, not again on its own.
  GameObject* nested = Widget("nested canvas", {0, 0}, {10, 10});
  nested->AddComponent<Canvas>()->sortingOrder = 9;
  Widget("inner", {0, 0}, {10, 10}, nested)->AddComponent<Image>()->sprite = Picture("inner", 8, 8);

  const Recorder r = Frame();
  std::vector<std::string> drawn;
  for (const auto& e : r.entries) drawn.push_back(e.cmd.kind == Kind::Clear ? "clear" : e.picture);
  EXPECT_EQ(drawn, (std::vector<std::string>{"clear", "first tie", "second tie", "late", "under",
                                             "inner", "top"}));
  EXPECT_EQ(r.entries[0].cmd.color, Color::Rgb(0x102030));
}

TEST_F(DrawListTest, ASpriteIsPlacedFromTheTopLeftTurnedClockwiseAndFlippedByItsScale) {
  SpriteRenderer* s = SpriteAt("note", {100, 50, 0}, 0);
  s->transform().localScale = {-2, 1, 1};
  s->transform().localEulerAngles = {0, 0, 30};
  s->color = Color{1, 0.5f, 0.25f, 0.8f};

  const auto sprites = Frame().Of(Kind::Sprite);
  ASSERT_EQ(sprites.size(), 1u);
  const DrawCommand& c = sprites[0].cmd;
  // Centre (370, 430) from the top-left; 64x32 pixels doubled across.
  ExpectRect(c.rect, 370 - 64, 430 - 16, 128, 32);
  EXPECT_FLOAT_EQ(c.pivot.x, 370);
  EXPECT_FLOAT_EQ(c.pivot.y, 430);
  EXPECT_FLOAT_EQ(c.angle, -30);
  EXPECT_TRUE(c.flipX);
  EXPECT_FALSE(c.flipY);
  EXPECT_EQ(c.color, (Color{1, 0.5f, 0.25f, 0.8f}));

  s->flipX = true;  // a flipped sprite with a mirrored scale faces the right way again
  EXPECT_FALSE(Frame().Of(Kind::Sprite)[0].cmd.flipX);
}

TEST_F(DrawListTest, ButtonsShadeWhileHeldAndFadeWhenOffAndPicturesWithoutPixelsFillTheirShare) {
  GameObject* held = Widget("held", {10, 20}, {100, 40});
  held->AddComponent<Image>()->sprite = Picture("face", 50, 20);
  held->AddComponent<Button>();
  // The label is a child of the button and shares its look.
  auto* label = Widget("label", {0, 0}, {100, 40}, held)->AddComponent<Text>();
  label->text = "PLAY";
  label->fontSize = 20;
  label->color = Color{1, 1, 1, 1};
  GameObject* off = Widget("off", {200, 20}, {100, 40});
  off->AddComponent<Image>()->sprite = Picture("face", 50, 20);
  off->AddComponent<Button>()->interactable = false;
  auto* broken = Widget("broken", {0, 900}, {200, 10})->AddComponent<Image>();
  broken->sprite = Picture("broken", 4, 4);
  broken->color = Color::Rgb(0xff0000);
  broken->fillAmount = 0.25f;
  auto* hidden = Widget("hidden", {0, 0}, {10, 10})->AddComponent<Image>();
  hidden->color = Color::Clear();  // nothing to see: not drawn at all

  Canvas::LayoutAll();
  h->PointerDown("Canvas/held");
  ASSERT_TRUE(held->GetComponent<Button>()->pressed());

  const Recorder r = Frame();
  const auto images = r.Of(Kind::Image);
  ASSERT_EQ(images.size(), 2u);
  EXPECT_EQ(images[0].cmd.color, (Color{0.7f, 0.7f, 0.7f, 1}));
  ExpectRect(images[0].cmd.rect, 10, 960 - 60, 100, 40);
  EXPECT_EQ(images[0].cmd.source, (PixelRect{0, 0, 50, 20}));
  EXPECT_EQ(images[1].cmd.color, (Color{1, 1, 1, 0.5f}));
  const auto texts = r.Of(Kind::Text);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].text, "PLAY");
  EXPECT_EQ(texts[0].cmd.pixels, 20);
  EXPECT_EQ(texts[0].cmd.color, (Color{0.7f, 0.7f, 0.7f, 1}));
  ExpectRect(texts[0].cmd.rect, 10, 960 - 60, 100, 40);
  const auto fills = r.Of(Kind::Fill);
  ASSERT_EQ(fills.size(), 1u);
  ExpectRect(fills[0].cmd.rect, 0, 960 - 910, 50, 10);
  EXPECT_EQ(fills[0].cmd.color, Color::Rgb(0xff0000));
}

TEST_F(DrawListTest, ASlicedPanelIsNinePiecesWithCornersAtTheCanvasScale) {
  GameObject* panel = Widget("panel", {20, 100}, {300, 50});
  auto* img = panel->AddComponent<Image>();
  img->sprite = Picture("panel", 64, 48, 1, 16);
  img->type = Image::Type::Sliced;
  panel->transform.localScale = {0.5f, 0.5f, 1};  // rims shrink with the widget

  auto images = Frame().Of(Kind::Image);
  ASSERT_EQ(images.size(), 9u);
  // The pieces sit on whole pixels, so they meet without a seam.
  const Rect exact = panel->GetComponent<RectTransform>()->ScreenRect();
  const float top = std::round(960 - exact.y - exact.height);
  const Rect whole{std::round(exact.x), 0, std::round(exact.x + exact.width) - std::round(exact.x),
                   std::round(960 - exact.y) - top};
  // Corners: the rim at half size; the middle stretched; the source cut at the 16-pixel rim.
  ExpectRect(images[0].cmd.rect, whole.x, top, 8, 8);
  EXPECT_EQ(images[0].cmd.source, (PixelRect{0, 0, 16, 16}));
  ExpectRect(images[4].cmd.rect, whole.x + 8, top + 8, whole.width - 16, whole.height - 16);
  EXPECT_EQ(images[4].cmd.source, (PixelRect{16, 16, 32, 16}));
  EXPECT_EQ(images[8].cmd.source, (PixelRect{48, 32, 16, 16}));
  float area = 0;
  for (const auto& e : images) area += e.cmd.rect.width * e.cmd.rect.height;
  EXPECT_FLOAT_EQ(area, whole.width * whole.height);

  // Turned, it is one picture turning about its rectangle's centre.
  panel->transform.localEulerAngles = {0, 0, -90};
  images = Frame().Of(Kind::Image);
  ASSERT_EQ(images.size(), 1u);
  EXPECT_FLOAT_EQ(images[0].cmd.angle, 90);
  EXPECT_FLOAT_EQ(images[0].cmd.pivot.x, whole.width / 2);
  EXPECT_FLOAT_EQ(images[0].cmd.pivot.y, whole.height / 2);
}

TEST_F(DrawListTest, ASliderDrawsItsFillCutToItsValueOnce) {
  GameObject* bar = Widget("bar", {0, 0}, {200, 20});
  auto* slider = bar->AddComponent<Slider>();
  slider->value = 0.25f;
  GameObject* fill = Widget("Fill", {0, 0}, {200, 20}, bar);
  fill->AddComponent<Image>()->sprite = Picture("fill", 80, 10);

  auto images = Frame().Of(Kind::Image);
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0].picture, "fill");
  ExpectRect(images[0].cmd.rect, 0, 940, 50, 20);
  EXPECT_EQ(images[0].cmd.source, (PixelRect{0, 0, 20, 10}));

  // Without a fill child: the default track and bar.
  fill->SetActive(false);
  const auto fills = Frame().Of(Kind::Fill);
  ASSERT_EQ(fills.size(), 2u);
  ExpectRect(fills[0].cmd.rect, 0, 940, 200, 20);
  ExpectRect(fills[1].cmd.rect, 0, 940, 50, 20);
}

TEST_F(DrawListTest, MasksCutTheirChildrenInsideEachOtherAndPutTheOuterCutBack) {
  GameObject* list = Widget("list", {10.5f, 100}, {200, 300});
  list->AddComponent<RectMask>();
  GameObject* row = Widget("row", {90, 50}, {300, 100}, list);
  row->AddComponent<RectMask>();
  Widget("cell", {0, 0}, {10, 10}, row)->AddComponent<Image>()->sprite = Picture("cell", 4, 4);
  GameObject* away = Widget("away", {400, 700}, {50, 50}, list);  // wholly outside the list
  away->AddComponent<RectMask>();
  Widget("lost", {0, 0}, {10, 10}, away)->AddComponent<Image>()->sprite = Picture("lost", 4, 4);
  Widget("after", {0, 0}, {10, 10})->AddComponent<Image>()->sprite = Picture("after", 4, 4);

  const Recorder r = Frame();
  std::vector<Kind> kinds;
  for (const auto& e : r.entries) kinds.push_back(e.cmd.kind);
  // What the cut outside the list holds shows nowhere and is dropped; the cut itself stays.
  EXPECT_EQ(kinds, (std::vector<Kind>{Kind::Clear, Kind::PushClip, Kind::PushClip, Kind::Image,
                                      Kind::PopClip, Kind::PushClip, Kind::PopClip, Kind::PopClip,
                                      Kind::Image}));
  // Whole pixels covering the list, from the top-left.
  EXPECT_EQ(r.entries[1].cmd.clip, (PixelRect{10, 560, 200, 300}));
  // The row runs past the list's right edge: cut at it.
  EXPECT_EQ(r.entries[2].cmd.clip, (PixelRect{100, 710, 110, 100}));
  EXPECT_EQ(r.entries[4].cmd.clip, r.entries[1].cmd.clip);
  EXPECT_TRUE(r.entries[4].cmd.clipped);
  // Outside the list: a cut that shows nothing.
  const PixelRect none = r.entries[5].cmd.clip;
  EXPECT_TRUE(none.x + none.width <= 0 && none.y + none.height <= 0 && none.width > 0);
  EXPECT_FALSE(r.entries[7].cmd.clipped);
}

// A picture painted in one alpha all over.
Sprite Solid(const std::string& name, uint32_t argb) {
  return std::make_shared<SpriteAsset>(name, 8, 8, 1, [argb] {
    Image32 img;
    img.width = img.height = 8;
    img.pixels.assign(64, argb);
    return img;
  });
}

TEST_F(DrawListTest, OpaqueLayersHideWhatIsUnderThemAndClearPicturesAreNotDrawn) {
  Widget("buried", {20, 20}, {40, 40})->AddComponent<Image>()->sprite = Picture("buried", 8, 8);
  Widget("ghost", {100, 100}, {40, 40})->AddComponent<Image>()->sprite = Solid("ghost", 0x00ffffff);
  Widget("card", {10, 10}, {200, 200})->AddComponent<Image>()->sprite = Solid("card", 0xff336699);
  Image* faded = Widget("faded", {300, 10}, {100, 100})->AddComponent<Image>();
  faded->sprite = Solid("faded", 0xff336699);
  faded->color.a = 0.5f;
  Widget("on top", {50, 50}, {20, 20})->AddComponent<Image>()->color = Color::Rgb(0x202020);

  const Recorder r = Frame();
  std::vector<std::string> drawn;
  for (const auto& e : r.Of(Kind::Image)) drawn.push_back(e.picture);
  EXPECT_EQ(drawn, (std::vector<std::string>{"card", "faded"}));
  const auto images = r.Of(Kind::Image);
  EXPECT_TRUE(images[0].cmd.opaque);
  EXPECT_FALSE(images[1].cmd.opaque) << "a faded picture blends";
  ASSERT_EQ(r.Of(Kind::Fill).size(), 1u);
  EXPECT_TRUE(r.Of(Kind::Fill)[0].cmd.opaque);
  EXPECT_EQ(list.lastStats().culled, 1) << "the buried picture (the clear one is never handed on)";
}

TEST_F(DrawListTest, ATrailIsARibbonOfTwoVerticesAPointWithARoundTail) {
  GameObject* note = GameObject::Create("note");
  note->transform.localPosition = {0, 100, 0};
  auto* trail = note->AddComponent<TrailRenderer>();
  trail->time = 1;
  trail->startWidth = trail->endWidth = 40;
  trail->startColor = Color{1, 0, 0, 1};
  trail->endColor = Color{0, 0, 1, 0};
  trail->numCapVertices = 5;
  for (int i = 0; i < 3; ++i) {
    h->engine().Frame();
    note->transform.localPosition.y -= 50;
  }
  h->engine().Frame();

  const auto trails = Frame().Of(Kind::Trail);
  ASSERT_EQ(trails.size(), 1u);
  const auto& e = trails[0];
  ASSERT_GE(e.ribbon.size(), 4u);
  ASSERT_EQ(e.ribbon.size() % 2, 0u);
  // Oldest first: the tail is highest on the screen (smallest y from the top), 40 pixels wide.
  EXPECT_LT(e.ribbon.front().at.y, e.ribbon.back().at.y);
  EXPECT_FLOAT_EQ(std::abs(e.ribbon[0].at.x - e.ribbon[1].at.x), 40);
  // The head is the newest point, in the start colour.
  EXPECT_EQ(e.ribbon.back().color, trail->startColor);
  // The cap: its centre on the tail, then numCapVertices + 2 points round the end, bulging up.
  ASSERT_EQ(e.cap.size(), 8u);
  EXPECT_FLOAT_EQ(e.cap[0].x, (e.ribbon[0].at.x + e.ribbon[1].at.x) / 2);
  EXPECT_FLOAT_EQ(e.cap[0].y, e.ribbon[0].at.y);
  EXPECT_FLOAT_EQ(e.cap[4].x, e.cap[0].x);
  EXPECT_FLOAT_EQ(e.cap[4].y, e.cap[0].y - 20);
  EXPECT_EQ(e.cmd.color, e.ribbon[0].color);
}

TEST_F(DrawListTest, AnimationsSeenAreOfferedForPrewarming) {
  auto controller = std::make_shared<AnimatorController>();
  AnimationClip idle;
  idle.name = "idle";
  idle.frames = {Picture("idle 0", 4, 4)};
  controller->states.push_back(idle);
  GameObject* c = GameObject::Create("character");
  c->AddComponent<Animator>()->controller = controller;
  GameObject* off = GameObject::Create("benched");
  off->AddComponent<Animator>()->controller = controller;
  off->SetActive(false);
  EXPECT_EQ(Frame().prewarmed, (std::vector<std::string>{"idle"}));
}

// A scene still to come: its pictures are offered while the object that lists them is active.
TEST_F(DrawListTest, PicturesListedAheadAreOfferedWhileTheirObjectIsActive) {
  auto coming = [](const std::string& state) {
    auto c = std::make_shared<AnimatorController>();
    AnimationClip clip;
    clip.name = state;
    clip.frames = {Picture(state + " 0", 4, 4)};
    c->states.push_back(clip);
    return c;
  };
  GameObject* panel = GameObject::Create("loading");
  panel->AddComponent<PicturesAhead>()->animations = {coming("stage"), coming("singer")};
  EXPECT_EQ(Frame().prewarmed, (std::vector<std::string>{"stage", "singer"}));
  panel->SetActive(false);
  EXPECT_EQ(Frame().prewarmed, std::vector<std::string>{});
}

}  // namespace
}  // namespace arrowsong
