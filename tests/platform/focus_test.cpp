// The keyboard and pad focus: which controls it reaches, how arrows and Tab move it, choosing and
// going back through the pointer's path, panels over screens, and the mark the frame draws.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/harnesses.hpp"
#include "../support/keys.hpp"
#include "platform/core/camera.hpp"
#include "platform/core/draw_list.hpp"
#include "platform/core/time.hpp"

namespace arrowsong {
namespace {

// A 3-2-2 grid of controls on a 540x960 screen (one unit a pixel), some of which cannot take the
// focus, and a panel over it.
//
//   A(100,700)   B(270,700)   C(440,700)
//   D hidden     E disabled   F(440,500)
//   G(150,300)                H a lane (not focusable)
class FocusTest : public ::testing::Test {
 protected:
  // The screen size is set before the harness is built, because Build places its controls by
  // 540x960 coordinates and the expected positions below count on them.
  void SetUp() override {
    Screen::width = 540;
    Screen::height = 960;
    h = BareHarness("Grid", [this](Scene& s) { Build(s); });
    h->Frames(1);
  }
  void TearDown() override { ResetSharedState(false); }

  // Each control is 120x80 about its centre, so A covers 40..160 across and 660..740 up. A click
  // appends the control's name to clicks, so a test can check both which control was chosen and in
  // what order.
  Button* Make(Scene& s, Transform* parent, const std::string& name, Vec2 centre) {
    GameObject* o = s.CreateObject(name, parent);
    o->AddComponent<RectTransform>()->At({0, 0}, centre, {120, 80});
    o->AddComponent<Image>();
    Button* b = o->AddComponent<Button>();
    b->onClick.Add(Binding(b, [this, name](Component&) { clicks.push_back(name); }));
    return b;
  }
  void Build(Scene& s) {
    GameObject* canvas = s.CreateObject("Canvas");
    canvas->AddComponent<RectTransform>();
    canvas->AddComponent<Canvas>();
    Transform* c = &canvas->transform;
    screen = canvas->AddComponent<FocusScope>();
    screen->back = [this] { backs.push_back("screen"); };
    Make(s, c, "A", {100, 700});
    Make(s, c, "B", {270, 700});
    Make(s, c, "C", {440, 700});
    // D, E and H are each ruled out by a different switch: an inactive object, interactable, and
    // focusable. Dropping one of them would leave that rule untested.
    Make(s, c, "D", {100, 500})->gameObject()->SetActive(false);
    Make(s, c, "E", {270, 500})->interactable = false;
    Make(s, c, "F", {440, 500});
    Make(s, c, "G", {150, 300});
    Make(s, c, "H", {400, 300})->focusable = false;
    GameObject* panel = s.CreateObject("Panel", c);
    panel->AddComponent<RectTransform>()->Stretch();
    auto* scope = panel->AddComponent<FocusScope>();
    Make(s, &panel->transform, "P1", {170, 400});
    Button* p2 = Make(s, &panel->transform, "P2", {370, 400});
    // The main control is P2 although P1 is made first, so a test can tell the main control from a
    // fallback to the first one.
    scope->main = [p2 = Ref<Button>(p2)] { return p2.get(); };
    scope->back = [this] { backs.push_back("panel"); };
    panel->SetActive(false);
  }
  // Gives the last part of the focused path, "Canvas/Panel/P1" becoming "P1". With no slash rfind
  // returns npos, and npos + 1 wraps to 0, so the whole string comes back; an empty path stays
  // empty.
  std::string Focused() const {
    const std::string path = FocusedPath();
    return path.substr(path.rfind('/') + 1);
  }
  // Takes names directly under the canvas; a control of the panel would need "Panel/P1".
  void FocusOn(const std::string& name) {
    Focus::SetFocus(h->Find("Canvas/" + name)->GetComponent<Button>());
  }
  void Press(const Control& c) { PressControl(*h, c); }

  std::unique_ptr<Harness> h;
  FocusScope* screen = nullptr;
  std::vector<std::string> clicks, backs;
};

TEST_F(FocusTest, ArrowsAndThePadsDPadMoveToTheNearestControlThatWay) {
  struct Case {
    const char* from;
    Control control;
    const char* to;
  };
  // Nearest is not plain distance. From A, F is about 394 units away (340 across, 200 down) and G
  // about 403 (50 across, 400 down), yet Down must reach G, so being in line with the arrow has to
  // count for more. G going up is the same choice: A wins over F, which is closer but far to the
  // side.
  const Case cases[] = {
      {"A", "Right", "B"},         {"B", "Pad DPad Right", "C"},
      {"C", "Right", "C"},                              // nothing further: it stays
      {"C", "Left", "B"},          {"A", "Down", "G"},  // past the hidden and the disabled
      {"C", "Pad DPad Down", "F"}, {"F", "Up", "C"},
      {"G", "Pad DPad Up", "A"},   {"G", "Right", "F"},  // never onto the lane beside it
  };
  for (const Case& k : cases) {
    // The focus is set afresh for each case, so no row depends on where the one before it ended.
    FocusOn(k.from);
    Press(k.control);
    EXPECT_EQ(Focused(), k.to) << k.from << " " << k.control;
  }
  EXPECT_TRUE(clicks.empty()) << "moving presses nothing";
}

TEST_F(FocusTest, TabGoesInOrderOverWhatCanTakeTheFocusAndShiftTabBackBothWrapping) {
  EXPECT_EQ(Focused(), "A") << "with no main control, the first has the focus";
  std::string seen;
  for (int i = 0; i < 5; ++i) {
    Press("Tab");
    seen += Focused();
  }
  // Five presses go through all five reachable controls and wrap to A. D, E and H are passed over,
  // and so are P1 and P2, whose panel is closed.
  EXPECT_EQ(seen, "BCFGA");
  // Shift is queued down once and stays held over all three Tab presses until it is queued up
  // below. Starting from A, the first step back already wraps, to G.
  Input::QueueControl("Left Shift", true);
  seen.clear();
  for (int i = 0; i < 3; ++i) {
    Press("Tab");
    seen += Focused();
  }
  Input::QueueControl("Left Shift", false);
  EXPECT_EQ(seen, "GFC");
}

TEST_F(FocusTest, AHeldArrowOrTabMovesAgainAfterAMomentAndStopsWhenLetGo) {
  Input::QueueControl("Tab", true);
  h->Frames(1);
  EXPECT_EQ(Focused(), "B");
  // Counted from the first move, the checks fall at 0.3, 0.42 and 0.5 s. The first repeat must
  // come between the first two and the second between the last two, so repeats follow each other
  // faster than the opening delay.
  h->Seconds(0.3);
  EXPECT_EQ(Focused(), "B") << "no repeat before 0.4 s";
  h->Seconds(0.12);
  EXPECT_EQ(Focused(), "C");
  h->Seconds(0.08);
  EXPECT_EQ(Focused(), "F");
  Input::QueueControl("Tab", false);
  h->Seconds(0.5);
  EXPECT_EQ(Focused(), "F");
}

TEST_F(FocusTest, ChoosingPressesTheFocusedControlAsATapDoesAndBackCallsTheScreensBack) {
  Button& b = h->Get<Button>("Canvas/B");
  int presses = 0, releases = 0;
  // The press and release hooks are counted apart from the clicks, since choosing by key has to
  // run the whole press, release and click sequence, and pressed() must not stay set afterwards.
  b.onPress.Add(Binding(&b, [&](Component&) { ++presses; }));
  b.onRelease.Add(Binding(&b, [&](Component&) { ++releases; }));
  FocusOn("B");
  for (const char* c : {"Return", "Space", "Keypad Enter", "Pad A"}) Press(c);
  EXPECT_EQ(clicks, std::vector<std::string>(4, "B"));
  EXPECT_EQ(presses, 4);
  EXPECT_EQ(releases, 4);
  EXPECT_FALSE(b.pressed());

  b.interactable = false;  // switched off while focused: the focus moves on, nothing is pressed
  Press("Return");
  EXPECT_EQ(Focused(), "A");
  // Four clicks on B came before, so a size of five means this Return recorded one more. The check
  // is by count, not by name.
  EXPECT_EQ(clicks.size(), 5u);

  for (const char* c : {"Escape", "Backspace", "Pad B", "Pad Start"}) Press(c);
  // Four controls are pressed but three backs are expected, as Pad Start adds none until
  // startGoesBack is set; the next press then makes the fourth.
  EXPECT_EQ(backs, std::vector<std::string>(3, "screen")) << "Start goes back only where asked";
  screen->startGoesBack = true;
  Press("Pad Start");
  EXPECT_EQ(backs.size(), 4u);
}

TEST_F(FocusTest, APanelOverTheScreenTakesTheKeysAndGivesTheFocusBackWhereItWas) {
  FocusOn("C");
  GameObject* panel = h->Find("Canvas/Panel");
  // No frame is run between switching the panel on or off and asking for the focus, so the change
  // of scope must not wait for one.
  panel->SetActive(true);
  EXPECT_EQ(Focused(), "P2") << "the panel's main control";
  Press("Left");
  EXPECT_EQ(Focused(), "P1");
  // A lies above P1 on the screen, but it belongs to the canvas's scope, so Up finds nothing to
  // move to.
  Press("Up");
  EXPECT_EQ(Focused(), "P1") << "the screen below is out of reach";
  Press("Tab");
  EXPECT_EQ(Focused(), "P2");
  // The panel's back only records its name and closes nothing, so the panel is still open for the
  // Return that follows.
  Press("Escape");
  EXPECT_EQ(backs, std::vector<std::string>{"panel"});
  Press("Return");
  EXPECT_EQ(clicks, std::vector<std::string>{"P2"});

  panel->SetActive(false);
  EXPECT_EQ(Focused(), "C");
  panel->SetActive(true);
  EXPECT_EQ(Focused(), "P2") << "opened again, it starts again at its main control";
}

TEST_F(FocusTest, WithNoScreenOpenOrItsScopeHeldKeysPassThroughAsLanes) {
  // While held returns true the scope keeps its focus but acts on no key: the arrow still reaches
  // Input, B stays focused, and Return neither clicks nor goes back.
  screen->held = [] { return true; };
  FocusOn("B");
  Input::QueueControl("Down", true);
  h->Frames(1);
  EXPECT_TRUE(Input::GetKeyDown(Key::DownArrow)) << "the arrow is still a lane";
  Input::QueueControl("Down", false);
  h->Frames(1);
  Press("Return");
  EXPECT_EQ(Focused(), "B");
  EXPECT_TRUE(clicks.empty());
  EXPECT_TRUE(backs.empty());

  // The hold is lifted first, so what follows tests the disabled scope alone. The panel is
  // inactive too, which leaves no scope to take keys and makes Current null.
  screen->held = nullptr;
  screen->SetEnabled(false);  // as during a song: no screen takes keys
  EXPECT_EQ(Focus::Current(), nullptr);
  for (const char* c : {"Return", "Down", "Tab", "Escape", "Pad A", "Pad B"}) Press(c);
  EXPECT_TRUE(clicks.empty());
  EXPECT_TRUE(backs.empty());
}

TEST_F(FocusTest, TheFocusFollowsTheMainControlUntilThePlayerMovesItAndThePointerMovesIt) {
  Ref<Button> target(h->Find("Canvas/F")->GetComponent<Button>());
  // The lambda reads target by reference, so each assignment below acts as the screen picking
  // another main control without main being set again.
  screen->main = [&] { return target.get(); };
  EXPECT_EQ(Focused(), "F");
  target = Ref<Button>(h->Find("Canvas/G")->GetComponent<Button>());
  EXPECT_EQ(Focused(), "G") << "the screen settled on another main control";
  Press("Up");
  EXPECT_EQ(Focused(), "A");
  target = Ref<Button>(h->Find("Canvas/C")->GetComponent<Button>());
  EXPECT_EQ(Focused(), "A") << "the player's choice stays";

  // The pointer overrides even a focus the player moved by keys. The second point is the centre of
  // H, which is not focusable, so F keeps the focus.
  Input::MovePointer({440, 500});  // over F
  h->Frames(1);
  EXPECT_EQ(Focused(), "F");
  Input::MovePointer({400, 300});  // over the lane: the focus stays
  h->Frames(1);
  EXPECT_EQ(Focused(), "F");
  EXPECT_TRUE(clicks.empty()) << "hovering presses nothing";
}

// Only the focus mark's fills of a frame.
class MarkRecorder final : public DrawTarget {
 public:
  std::vector<Rect> marks;
  DrawTexture TextureOf(const SpriteAsset&) override { return 0; }
  void Prewarm(const std::shared_ptr<const AnimatorController>&) override {}
  // Filtering by kind and colour drops every other command of the frame, so marks is empty exactly
  // when no focus mark was drawn.
  void Draw(const DrawCommand& c) override {
    if (c.kind == DrawCommand::Kind::Fill && c.color == DrawList::kFocusMarkColor)
      marks.push_back(c.rect);
  }
};

TEST_F(FocusTest, TheFrameRingsTheFocusedControlWhileThePlayerUsesKeysOrAPad) {
  auto marks = [] {
    // Each call emits into a new recorder, so rectangles from an earlier call cannot be counted
    // again.
    MarkRecorder r;
    DrawList().Emit(r);
    return r.marks;
  };
  EXPECT_TRUE(marks().empty()) << "before any key the mark does not show";
  Press("Right");
  const std::vector<Rect> ring = marks();
  // Four fills make up the ring, and the loop below joins them into one bounding box. Drawn
  // rectangles count y from the top, so B's upper edge at 740 becomes 960 - 740 = 220.
  ASSERT_EQ(ring.size(), 4u);
  // B spans 210..330 across and, from the top, 220..300 down; the ring sits just outside it.
  float left = 1e9f, right = -1e9f, top = 1e9f, bottom = -1e9f;
  for (const Rect& r : ring) {
    left = std::min(left, r.x);
    right = std::max(right, r.x + r.width);
    top = std::min(top, r.y);
    bottom = std::max(bottom, r.y + r.height);
  }
  EXPECT_LT(left, 210);
  EXPECT_GT(left, 195);
  EXPECT_GT(right, 330);
  EXPECT_LT(right, 345);
  EXPECT_LT(top, 220);
  EXPECT_GT(bottom, 300);

  // The tap lands below G, whose lower edge is at 260, so it hits no control; using the pointer is
  // enough to hide the mark until the next key or pad press.
  Input::QueuePointer(true, {100, 200});
  Input::QueuePointer(false, {100, 200});
  h->Frames(1);
  EXPECT_TRUE(marks().empty()) << "a pointer's own place says where it is";
  Press("Pad DPad Left");
  EXPECT_EQ(marks().size(), 4u);
}

}  // namespace
}  // namespace arrowsong
