// Camera conversions, canvas placement and pointer dispatch to the topmost control.

#include <gtest/gtest.h>

#include "../support/harnesses.hpp"
#include "app/harness.hpp"
#include "platform/core/camera.hpp"
#include "platform/core/log.hpp"
#include "platform/core/physics.hpp"
#include "platform/core/ui.hpp"

namespace arrowsong {
namespace {

// Runs small scenes through the harness to check how pixels map to world units and which object a
// pointer press reaches. Each test starts from a fresh scene holding one camera. The pointer tests
// add widgets or a collider, send presses through the harness or the input queue, and read the
// outcome from the tallies in a Counter.
class ViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    h = BareHarness("View", [](Scene& s) {
      GameObject* cam = s.CreateObject("Main Camera");
      // Off the origin on every axis, so a conversion that left out the camera's position would
      // miss the expected points.
      cam->transform.localPosition = {100, 50, -10};
      cam->AddComponent<Camera>()->orthographicSize = 480;
    });
  }
  // The harness is still alive here, since gtest destroys the fixture's members only after
  // TearDown.
  void TearDown() override { ResetSharedState(false); }
  std::unique_ptr<Harness> h;
};

TEST_F(ViewTest, CameraConversions) {
  Camera* cam = Camera::main();
  ASSERT_NE(cam, nullptr);
  struct Case {
    Vec3 screen;
    Vec3 world;
  };
  // 540x960 pixels, half height 480 units: one pixel is one unit, centred on the camera.
  const std::vector<Case> cases = {
      {{0, 0, 0}, {100 - 270, 50 - 480, -10}},
      {{270, 480, 10}, {100, 50, 0}},
      {{540, 960, 0}, {100 + 270, 50 + 480, -10}},
  };
  for (const Case& c : cases) {
    // Screen z is a depth from the camera: 10 in the second case lands on world z -10 + 10 = 0.
    const Vec3 w = cam->ScreenToWorldPoint(c.screen);
    EXPECT_FLOAT_EQ(w.x, c.world.x);
    EXPECT_FLOAT_EQ(w.y, c.world.y);
    EXPECT_FLOAT_EQ(w.z, c.world.z);
    const Vec3 back = cam->WorldToScreenPoint(w);
    EXPECT_NEAR(back.x, c.screen.x, 1e-3);
    EXPECT_NEAR(back.y, c.screen.y, 1e-3);
  }
  const Vec3 top = cam->ViewportToWorldPoint({0.5f, 1, 0});
  EXPECT_FLOAT_EQ(top.y, 530);
  EXPECT_EQ(cam->forward(), (Vec3{0, 0, 1}));
  EXPECT_EQ(cam->pixelHeight(), 960);
}

// Clicks, presses and releases arrive through button bindings, downs through the component's own
// pointer callback, so the two routes are told apart.
class Counter : public Component {
 public:
  int clicks = 0, presses = 0, releases = 0, downs = 0;
  void Click() { ++clicks; }
  void Press() { ++presses; }
  void Release() { ++releases; }
  void OnPointerDown() override { ++downs; }
};

TEST_F(ViewTest, PointerGoesToTheTopmostControlAndBindingsSurviveNothing) {
  GameObject* canvas = GameObject::Create("Canvas");
  canvas->AddComponent<Canvas>();
  auto* counter = GameObject::Create("Counter")->AddComponent<Counter>();
  auto makeButton = [&](const std::string& name, Vec2 pos) {
    GameObject* b = GameObject::Create(name, &canvas->transform);
    b->AddComponent<RectTransform>()->At({0.5f, 0.5f}, pos, {100, 100});
    b->AddComponent<Image>();
    auto* button = b->AddComponent<Button>();
    button->onClick.Add(Binding(counter, &Counter::Click));
    button->onPress.Add(Binding(counter, &Counter::Press));
    button->onRelease.Add(Binding(counter, &Counter::Release));
    return b;
  };
  makeButton("Under", {0, 0});
  // Over spans x 270 to 370 on screen and Under 220 to 320, so the probe at x 300 below falls in
  // both.
  GameObject* over = makeButton("Over", {50, 0});  // drawn later, so on top where they overlap
  canvas->GetComponent<Canvas>()->Layout();

  EXPECT_EQ(h->ScreenPointOf("Canvas/Under").x, 270);
  EXPECT_EQ(h->engine().PointerTarget({300, 480}), over);
  EXPECT_THROW(h->Click("Canvas/Under2"), HarnessError);

  h->Click("Canvas/Over");
  EXPECT_EQ(counter->clicks, 1);
  EXPECT_EQ(counter->presses, 1);
  EXPECT_EQ(counter->releases, 1);

  // Released somewhere else: a release but no click.
  Input::QueuePointer(true, {300, 480});
  // One frame for each queued event, so the press is handled before the release is queued.
  h->Frames(1);
  Input::QueuePointer(false, {10, 10});
  h->Frames(1);
  EXPECT_EQ(counter->clicks, 1);
  EXPECT_EQ(counter->releases, 2);

  // A control bound to a destroyed component does nothing and breaks nothing.
  GameObject::Destroy(counter->gameObject());
  h->Frames(1);
  h->Click("Canvas/Over");
  EXPECT_EQ(Debug::ErrorCount(), 0);
}

TEST_F(ViewTest, PointerReachesWorldCollidersWhenNoWidgetIsThere) {
  GameObject* lane = GameObject::Create("Lane");
  // The lane shares the camera's x and y, so it appears mid-screen, at (270, 480).
  lane->transform.localPosition = {100, 50, 0};
  lane->AddComponent<Collider>()->size = {40, 40};
  auto* counter = lane->AddComponent<Counter>();
  h->Click("Lane");
  EXPECT_EQ(counter->downs, 1);
}

}  // namespace
}  // namespace arrowsong
