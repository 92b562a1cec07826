// The canvas on windows of every shape: it takes the window's shape with the reference height or
// width fitted, lays its widgets out inside the safe area, lets whole-screen pictures and marked
// plates reach past it to the edges, and sizes a cover picture to fill the screen unstretched.

#include <gtest/gtest.h>

#include "../support/harnesses.hpp"
#include "app/harness.hpp"
#include "platform/core/camera.hpp"
#include "platform/core/ui.hpp"

namespace arrowsong {
namespace {

class CanvasShapeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    h = BareHarness("Shape", [](Scene& s) {
      GameObject* canvas = s.CreateObject("Canvas");
      canvas->AddComponent<RectTransform>();
      canvas->AddComponent<Canvas>();
      Transform* c = &canvas->transform;
      auto widget = [&](const char* name, Transform* parent) {
        return s.CreateObject(name, parent)->AddComponent<RectTransform>();
      };
      widget("Corner", c)->At({0, 1}, {50, -30}, {100, 60});
      RectTransform* dim = widget("Dim", c)->Stretch();
      dim->gameObject()->AddComponent<Image>();
      widget("Card", &dim->transform())->At({0.5f, 1}, {0, -40}, {200, 80});
      RectTransform* plate = widget("Plate", c)->At({0.5f, 1}, {0, -50}, {300, 100});
      plate->anchorMin = {0, 1};
      plate->anchorMax = {1, 1};
      plate->sizeDelta = {0, 100};
      plate->bleed = true;
      RectTransform* backdrop = widget("Backdrop", c);
      backdrop->gameObject()->AddComponent<Image>()->sprite =
          std::make_shared<SpriteAsset>("wide", 160, 90, 1.0f, [] { return Image32{}; });
      backdrop->gameObject()->AddComponent<CoverParent>();
    });
  }
  void TearDown() override {
    Screen::width = 540;
    Screen::height = 960;
    Screen::reportedSafeInsets.reset();
    ResetSharedState(false);
  }
  void Resize(int w, int height) {
    Screen::width = w;
    Screen::height = height;
    h->Frames(1);
  }
  Rect RectOf(const std::string& path) {
    return h->Get<RectTransform>("Canvas/" + path).ScreenRect();
  }
  std::unique_ptr<Harness> h;
};

void ExpectRect(const Rect& r, Rect want, const char* what) {
  EXPECT_NEAR(r.x, want.x, 0.5f) << what;
  EXPECT_NEAR(r.y, want.y, 0.5f) << what;
  EXPECT_NEAR(r.width, want.width, 0.5f) << what;
  EXPECT_NEAR(r.height, want.height, 0.5f) << what;
}

TEST_F(CanvasShapeTest, WidgetsFollowTheWindowsEdgesInsideTheSafeArea) {
  struct Case {
    int w, h;
    Vec2 canvas;  // reference units
    Insets safe;  // pixels
    float scale;  // pixels per reference unit
  };
  const Case cases[] = {
      {540, 960, {540, 960}, {}, 1},
      {720, 1280, {540, 960}, {}, 4.0f / 3},
      // A tall phone: the width fits, the canvas is taller, and the default cut-out and home
      // bar are kept clear.
      {1080, 2340, {540, 1170}, {0, 54, 0, 108}, 2},
      // A landscape window: the height fits, the canvas is wider.
      {1920, 1080, {1920 / 1.125f, 960}, {}, 1.125f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    Resize(c.w, c.h);
    EXPECT_NEAR(Canvas::Size().x, c.canvas.x, 0.01f);
    EXPECT_NEAR(Canvas::Size().y, c.canvas.y, 0.01f);
    EXPECT_EQ(Screen::SafeInsets(), c.safe);
    const float s = c.scale, W = static_cast<float>(c.w), H = static_cast<float>(c.h);
    // Pinned to the top left corner of the safe area, at the canvas's scale.
    ExpectRect(RectOf("Corner"), {c.safe.left, H - c.safe.top - 60 * s, 100 * s, 60 * s}, "corner");
    // A whole-screen picture reaches every edge; the card in it stays under the safe top.
    ExpectRect(RectOf("Dim"), {0, 0, W, H}, "dim");
    ExpectRect(RectOf("Dim/Card"), {W / 2 - 100 * s, H - c.safe.top - 80 * s, 200 * s, 80 * s},
               "card");
    // A plate marked to bleed reaches up past the safe top and across the whole width.
    ExpectRect(RectOf("Plate"), {0, H - c.safe.top - 100 * s, W, 100 * s + c.safe.top}, "plate");
    // The cover picture fills the screen in its own proportions, centred.
    const Rect b = RectOf("Backdrop");
    EXPECT_NEAR(b.width / b.height, 160.0f / 90, 0.01);
    EXPECT_LE(b.x, 0.5f);
    EXPECT_LE(b.y, 0.5f);
    EXPECT_GE(b.x + b.width, W - 0.5f);
    EXPECT_GE(b.y + b.height, H - 0.5f);
    // No larger than it takes, but for a unit cut off over each edge.
    EXPECT_TRUE(std::abs(b.width - W - 2 * s) < 0.5f || std::abs(b.height - H - 2 * s) < 0.5f)
        << "no larger";
    EXPECT_NEAR(b.x + b.width / 2, W / 2, 0.5f);
  }
}

TEST_F(CanvasShapeTest, TheSafeAreaThePlatformReportsWinsAndALaterChangeLaysOutAgain) {
  Resize(1080, 2340);
  Screen::reportedSafeInsets = Insets{30, 0, 10, 80};
  h->Frames(1);
  ExpectRect(RectOf("Corner"), {30, 2340 - 80 - 120, 200, 120}, "reported insets");
  // A phone turned on its side, with its cut-out at the left.
  Screen::reportedSafeInsets.reset();
  Resize(2340, 1080);
  EXPECT_EQ(Screen::SafeInsets(), (Insets{108, 54, 108, 0}));
  const float s = 1080 / 960.0f;
  ExpectRect(RectOf("Corner"), {108, 1080 - 60 * s, 100 * s, 60 * s}, "sideways");
  ExpectRect(RectOf("Dim"), {0, 0, 2340, 1080}, "dim");
}

}  // namespace
}  // namespace arrowsong
