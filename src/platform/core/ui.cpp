#include "platform/core/ui.hpp"

#include <algorithm>
#include <optional>

#include "platform/core/camera.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/input.hpp"
#include "platform/core/scene.hpp"
#include "platform/core/time.hpp"

namespace arrowsong {
namespace {

// Sides of a rectangle, as bits.
constexpr unsigned kLeft = 1, kBottom = 2, kRight = 4, kTop = 8, kAllSides = 15;

// Where a parent lays its children out: the size of its inner rectangle, its pivot (positions
// count from the pivot's place in the inner rectangle), where that place sits from the parent's
// own position, and which of its edges lie on the safe area's.
struct Frame {
  Vec2 size, pivot, offset;
  unsigned safeEdges = 0;
  Vec2 wholeSize;  // the parent's whole picture, bleed and all
};

}  // namespace

struct WidgetLayout {
  static void Children(Transform& parent, const Frame& frame) {
    for (Transform* child : parent.children()) Place(*child, frame);
  }

  static bool Whole(const RectTransform& rt) {
    return rt.anchorMin.x == 0 && rt.anchorMin.y == 0 && rt.anchorMax.x == 1 &&
           rt.anchorMax.y == 1 && rt.sizeDelta.x == 0 && rt.sizeDelta.y == 0 &&
           rt.anchoredPosition.x == 0 && rt.anchoredPosition.y == 0;
  }

  static void Cover(RectTransform& rt, const Frame& frame) {
    const auto* img = rt.GetComponent<Image>();
    const Vec2 pic = img && img->sprite ? img->sprite->size() : Vec2{1, 1};
    const Vec2 whole = frame.wholeSize;
    // The side that fits is the parent's own, not a product that rounds a hair short of it (a
    // bare row of pixels at the edge), and a unit over each edge is cut off with the rest.
    constexpr float kOver = 1;
    Vec2 size = whole;
    if (whole.x * pic.y >= whole.y * pic.x)
      size.y = std::max(whole.y, whole.x * pic.y / std::max(pic.x, 1e-6f));
    else
      size.x = std::max(whole.x, whole.y * pic.x / std::max(pic.y, 1e-6f));
    size = {size.x + 2 * kOver, size.y + 2 * kOver};
    rt.anchorMin = rt.anchorMax = {0.5f, 0.5f};
    rt.anchoredPosition = {};
    rt.sizeDelta = size;
    rt.reachMin_ = rt.reachMax_ = {};
    rt.safeEdges_ = 0;
    // Centred on the parent's whole picture, whose centre is this far from its pivot.
    const Vec2 shift{(0.5f - frame.pivot.x) * whole.x + (rt.pivot.x - 0.5f) * size.x,
                     (0.5f - frame.pivot.y) * whole.y + (rt.pivot.y - 0.5f) * size.y};
    rt.transform().localPosition.x = shift.x;
    rt.transform().localPosition.y = shift.y;
  }

  static void Place(Transform& child, const Frame& frame) {
    auto* rt = child.gameObject()->GetComponent<RectTransform>();
    if (!rt) {
      Children(child, frame);
      return;
    }
    if (rt->GetComponent<CoverParent>()) {
      Cover(*rt, frame);
      Children(child, {rt->RectSize(), rt->pivot, {}, 0, rt->RectSize()});
      return;
    }
    // Positions are relative to the parent's pivot, in the parent's reference units.
    const Vec2 parentMin{frame.offset.x - frame.pivot.x * frame.size.x,
                         frame.offset.y - frame.pivot.y * frame.size.y};
    const Vec2 a{rt->anchorMin.x + (rt->anchorMax.x - rt->anchorMin.x) * rt->pivot.x,
                 rt->anchorMin.y + (rt->anchorMax.y - rt->anchorMin.y) * rt->pivot.y};
    Vec2 at{parentMin.x + a.x * frame.size.x + rt->anchoredPosition.x,
            parentMin.y + a.y * frame.size.y + rt->anchoredPosition.y};
    // The reach past the safe area, on the sides that touch a safe edge of the parent.
    const bool whole = Whole(*rt);
    unsigned sides = 0;
    if (whole || rt->bleed) {
      if (rt->anchorMin.x == 0) sides |= kLeft;
      if (rt->anchorMin.y == 0) sides |= kBottom;
      if (rt->anchorMax.x == 1) sides |= kRight;
      if (rt->anchorMax.y == 1) sides |= kTop;
      sides &= frame.safeEdges;
    }
    const Insets in = Canvas::SafeInsets();
    rt->reachMin_ = {sides & kLeft ? in.left : 0, sides & kBottom ? in.bottom : 0};
    rt->reachMax_ = {sides & kRight ? in.right : 0, sides & kTop ? in.top : 0};
    rt->safeEdges_ = whole ? frame.safeEdges : 0;
    const Vec2 inner = rt->InnerSize();
    // The pivot moves with the grown rectangle; the children stay put.
    const Vec2 shift{-rt->reachMin_.x + rt->pivot.x * (rt->reachMin_.x + rt->reachMax_.x),
                     -rt->reachMin_.y + rt->pivot.y * (rt->reachMin_.y + rt->reachMax_.y)};
    child.localPosition.x = at.x + shift.x;
    child.localPosition.y = at.y + shift.y;
    Children(child, {inner, rt->pivot, {-shift.x, -shift.y}, rt->safeEdges_, rt->RectSize()});
  }

  // The frame a canvas lays its children out in: its safe area.
  static Frame CanvasFrame() {
    const Insets in = Canvas::SafeInsets();
    return {Canvas::SafeSize(),
            {0.5f, 0.5f},
            {(in.left - in.right) / 2, (in.bottom - in.top) / 2},
            kAllSides,
            Canvas::Size()};
  }

  // The frame `rt`'s parent lays it out in.
  static Frame ParentFrame(const RectTransform& rt) {
    const Transform* p = rt.transform().parent();
    const auto* prt = p ? p->gameObject()->GetComponent<RectTransform>() : nullptr;
    if (!prt || prt->GetComponent<Canvas>()) return CanvasFrame();
    const Vec2 shift{-prt->reachMin_.x + prt->pivot.x * (prt->reachMin_.x + prt->reachMax_.x),
                     -prt->reachMin_.y + prt->pivot.y * (prt->reachMin_.y + prt->reachMax_.y)};
    return {prt->InnerSize(), prt->pivot, {-shift.x, -shift.y}, prt->safeEdges_, prt->RectSize()};
  }
};

namespace {

Vec2 ParentSizeOf(const RectTransform& rt) {
  const Transform* p = rt.transform().parent();
  if (!p) return Canvas::SafeSize();
  if (auto* prt = p->gameObject()->GetComponent<RectTransform>()) return prt->InnerSize();
  return Canvas::SafeSize();
}

}  // namespace

Vec2 RectTransform::RectSize() const {
  if (GetComponent<Canvas>()) return Canvas::Size();
  const Vec2 parent = ParentSizeOf(*this);
  return {sizeDelta.x + (anchorMax.x - anchorMin.x) * parent.x + reachMin_.x + reachMax_.x,
          sizeDelta.y + (anchorMax.y - anchorMin.y) * parent.y + reachMin_.y + reachMax_.y};
}

Vec2 RectTransform::InnerSize() const {
  if (GetComponent<Canvas>()) return Canvas::SafeSize();
  const Vec2 whole = RectSize();
  return {whole.x - reachMin_.x - reachMax_.x, whole.y - reachMin_.y - reachMax_.y};
}

Rect RectTransform::ScreenRect() const {
  const Vec2 size = RectSize();
  const Vec3 scale = transform().lossyScale();
  const Vec3 p = transform().position();
  // A mirrored widget has a negative scale; its rectangle still needs a positive width and height.
  const float w = size.x * std::abs(scale.x), h = size.y * std::abs(scale.y);
  return {p.x - pivot.x * w, p.y - pivot.y * h, w, h};
}

void RectTransform::Awake() {
  // A widget created after its canvas was laid out (a cloned card) places itself.
  if (GetComponent<Canvas>()) return;
  const Transform* p = transform().parent();
  if (!p || !p->gameObject()->GetComponentInParent<Canvas>()) return;
  WidgetLayout::Place(transform(), WidgetLayout::ParentFrame(*this));
}

RectTransform* RectTransform::At(Vec2 anchor, Vec2 position, Vec2 size) {
  anchorMin = anchorMax = anchor;
  anchoredPosition = position;
  sizeDelta = size;
  return this;
}

RectTransform* RectTransform::Stretch(float left, float bottom, float right, float top) {
  anchorMin = {0, 0};
  anchorMax = {1, 1};
  pivot = {0.5f, 0.5f};
  // In a parent 540 wide, left 10 and right 30 give a size delta of -40 and an offset of -10: 500
  // wide, centred at 260, so it spans 10 to 510.
  sizeDelta = {-(left + right), -(bottom + top)};
  anchoredPosition = {(left - right) / 2, (bottom - top) / 2};
  return this;
}

float Canvas::Scale() {
  if (Screen::width <= 0 || Screen::height <= 0) return 1;
  return std::min(Screen::width / referenceResolution.x, Screen::height / referenceResolution.y);
}

Vec2 Canvas::Size() {
  const float s = Scale();
  if (Screen::width <= 0 || Screen::height <= 0) return referenceResolution;
  return {std::max(referenceResolution.x, Screen::width / s),
          std::max(referenceResolution.y, Screen::height / s)};
}

Insets Canvas::SafeInsets() {
  const Insets px = Screen::SafeInsets();
  const float s = Scale();
  return {px.left / s, px.bottom / s, px.right / s, px.top / s};
}

Vec2 Canvas::SafeSize() {
  const Vec2 size = Size();
  const Insets in = SafeInsets();
  return {std::max(1.0f, size.x - in.left - in.right), std::max(1.0f, size.y - in.bottom - in.top)};
}

namespace {

void TellShape(Transform& t, Vec2 size, Vec2 safe) {
  for (const auto& c : t.gameObject()->components())
    if (auto* listener = dynamic_cast<CanvasShapeListener*>(c.get()))
      Engine::Guard(c.get(), "shape", [&] { listener->OnCanvasShape(size, safe); });
  for (Transform* child : t.children()) TellShape(*child, size, safe);
}

}  // namespace

void Canvas::Layout() {
  const float s = Scale();
  transform().localPosition = {Screen::width / 2.0f, Screen::height / 2.0f, 0};
  transform().localScale = {s, s, 1};
  lastWidth_ = Screen::width;
  lastHeight_ = Screen::height;
  lastInsets_ = Screen::SafeInsets();
  TellShape(transform(), Size(), SafeSize());
  WidgetLayout::Children(transform(), WidgetLayout::CanvasFrame());
}

void Canvas::Update() {
  if (lastWidth_ != Screen::width || lastHeight_ != Screen::height ||
      !(lastInsets_ == Screen::SafeInsets()))
    Layout();
}

void Canvas::LayoutAll() {
  SceneManager::ForEachLoadedObject([](GameObject& o) {
    if (auto* c = o.GetComponent<Canvas>()) c->Layout();
  });
}

void Binding::Invoke() const {
  Component* c = target_.get();
  if (!c || !call_) return;
  Engine::Guard(c, "handler", [&] { call_(*c, argument_.get()); });
}

void Event::Invoke() const {
  // A handler may change the bindings (or load a scene); call a copy.
  const std::vector<Binding> calls = bindings_;
  for (const Binding& b : calls) b.Invoke();
}

void Button::OnPointerDown() {
  if (!interactable) return;
  pressed_ = true;
  over_ = true;
  onPress.Invoke();
}

void Button::OnPointerUp() {
  // Only the press is checked, so a button made non-interactable while held still sends onRelease,
  // but no onClick.
  if (!pressed_) return;
  // Cleared before the handlers run, so pressed() already reads false inside them.
  pressed_ = false;
  onRelease.Invoke();
  if (over_ && interactable) onClick.Invoke();
}

float Slider::normalizedValue() const {
  // An empty range would divide by zero.
  if (maxValue == minValue) return 0;
  return std::clamp((value - minValue) / (maxValue - minValue), 0.0f, 1.0f);
}

// ---- focus ----

namespace {

struct FocusState {
  uint64_t opened = 0;
  Vec2 pointer{-1e9f, -1e9f};
  // The open scopes, so finding the topmost costs what is open, not what the scene holds.
  std::vector<FocusScope*> open;
  // A held arrow or Tab moves again and again, as a held key types: the control, the move, and
  // when it moves next (real seconds).
  Control repeating;
  Focus::Move repeatMove = Focus::Move::Down;
  double nextRepeat = 0;
};

constexpr double kRepeatDelay = 0.4, kRepeatEvery = 0.08;

FocusState& focusState() {
  static FocusState s;
  return s;
}

bool IsAny(const Control& c, std::initializer_list<const char*> names) {
  for (const char* n : names)
    if (c == n) return true;
  return false;
}

Vec2 CentreOf(const Button& b) {
  const auto* rt = b.GetComponent<RectTransform>();
  if (!rt) return b.transform().position().xy();
  const Rect r = rt->ScreenRect();
  return {r.x + r.width / 2, r.y + r.height / 2};
}

int CanvasOrder(const Component& c) {
  const Canvas* canvas = c.gameObject()->GetComponentInParent<Canvas>();
  return canvas ? canvas->sortingOrder : 0;
}

void CollectReachable(const Transform& t, const FocusScope& scope, std::vector<Button*>& out) {
  for (Transform* child : t.children()) {
    GameObject* o = child->gameObject();
    if (!o->activeSelf()) continue;
    // A scope inside this one is its own screen.
    if (auto* inner = o->GetComponent<FocusScope>(); inner && inner != &scope) continue;
    if (auto* b = o->GetComponent<Button>(); b && b->enabled() && b->interactable && b->focusable)
      out.push_back(b);
    CollectReachable(*child, scope, out);
  }
}

}  // namespace

void FocusScope::OnEnable() {
  // Opening again starts again at the main control.
  focused_ = Ref<Button>();
  chosen_ = false;
  openedAt_ = ++focusState().opened;
  focusState().open.push_back(this);
}

void FocusScope::OnDisable() { std::erase(focusState().open, this); }

// A scope can go without being switched off (its whole scene torn down at once).
FocusScope::~FocusScope() { std::erase(focusState().open, this); }

void FocusScope::MainIsFirstOf(std::vector<Ref<Button>> candidates) {
  main = [candidates = std::move(candidates)]() -> Button* {
    for (const Ref<Button>& c : candidates)
      if (Button* b = c.get(); b && b->isActiveAndEnabled() && b->interactable && b->focusable)
        return b;
    return nullptr;
  };
}

void FocusScope::BackIsClickOf(Button* control) {
  back = [control = Ref<Button>(control)] {
    if (Button* b = control.get(); b && b->isActiveAndEnabled() && b->interactable)
      Engine::Get().Click(b->gameObject());
  };
}

FocusScope* Focus::Top() {
  if (!Engine::Exists()) return nullptr;
  FocusScope* top = nullptr;
  int topOrder = 0;
  for (FocusScope* scope : focusState().open) {
    if (!scope->isActiveAndEnabled()) continue;
    const int order = CanvasOrder(*scope);
    if (!top || order > topOrder || (order == topOrder && scope->openedAt_ > top->openedAt_)) {
      top = scope;
      topOrder = order;
    }
  }
  return top;
}

std::vector<Button*> Focus::Reachable(const FocusScope& scope) {
  std::vector<Button*> out;
  if (auto* b = scope.GetComponent<Button>(); b && b->enabled() && b->interactable && b->focusable)
    out.push_back(b);
  CollectReachable(scope.transform(), scope, out);
  return out;
}

namespace {

// Settles the scope's focus on a reachable control: the one it has, else the main one, else the
// first. Until the player moves it, the focus follows the main control as the screen settles.
Button* Resolve(FocusScope& scope, Ref<Button>& focused, bool chosen) {
  const std::vector<Button*> reachable = Focus::Reachable(scope);
  auto isReachable = [&](Button* b) {
    return b && std::find(reachable.begin(), reachable.end(), b) != reachable.end();
  };
  if (chosen && isReachable(focused.get())) return focused.get();
  Button* main = nullptr;
  if (scope.main) Engine::Guard(&scope, "focus main", [&] { main = scope.main(); });
  if (isReachable(main)) {
    focused = Ref<Button>(main);
    return main;
  }
  if (isReachable(focused.get())) return focused.get();
  Button* first = reachable.empty() ? nullptr : reachable.front();
  focused = Ref<Button>(first);
  return first;
}

}  // namespace

Button* Focus::Current() {
  FocusScope* scope = Top();
  if (!scope) return nullptr;
  return Resolve(*scope, scope->focused_, scope->chosen_);
}

// As a browser's focus-visible: the mark shows while the player works the screen by keys or a
// pad, not for a pointer, whose own place says where it is.
bool Focus::MarkShown() { return Input::PlayingByKeys(); }

void Focus::SetFocus(Button* button) {
  FocusScope* scope = Top();
  if (!scope || !button) return;
  const std::vector<Button*> reachable = Reachable(*scope);
  if (std::find(reachable.begin(), reachable.end(), button) == reachable.end()) return;
  scope->focused_ = Ref<Button>(button);
  scope->chosen_ = true;
  // A control in a scrolled list comes into view.
  for (Transform* t = button->transform().parent(); t; t = t->parent())
    for (const auto& c : t->gameObject()->components())
      if (auto* reveal = dynamic_cast<FocusReveal*>(c.get())) reveal->Reveal(button->transform());
}

void Focus::MoveFocus(Move move) {
  FocusScope* scope = Top();
  if (!scope) return;
  Button* from = Resolve(*scope, scope->focused_, scope->chosen_);
  auto moveTo = [&](Button* to) {
    SetFocus(to);
    if (to != from && moved) Engine::Guard(scope, "focus moved", [&] { moved(); });
  };
  const std::vector<Button*> reachable = Reachable(*scope);
  if (reachable.empty()) return;
  if (!from) {
    moveTo(reachable.front());
    return;
  }
  if (move == Move::Next || move == Move::Previous) {
    const auto at = std::find(reachable.begin(), reachable.end(), from);
    const long n = static_cast<long>(reachable.size());
    const long i = at == reachable.end() ? 0 : at - reachable.begin();
    moveTo(reachable[static_cast<size_t>((i + (move == Move::Next ? 1 : n - 1)) % n)]);
    return;
  }
  // The nearest control whose centre lies that way, a sideways step counting double, so the
  // next row down is found before a far control beside it.
  const Vec2 dir = move == Move::Left    ? Vec2{-1, 0}
                   : move == Move::Right ? Vec2{1, 0}
                   : move == Move::Up    ? Vec2{0, 1}
                                         : Vec2{0, -1};
  const Vec2 c = CentreOf(*from);
  Button* best = nullptr;
  float bestScore = 0;
  for (Button* b : reachable) {
    if (b == from) continue;
    const Vec2 p = CentreOf(*b);
    const float dx = p.x - c.x, dy = p.y - c.y;
    const float along = dx * dir.x + dy * dir.y;
    const float aside = std::abs(dx * dir.y - dy * dir.x);
    if (along <= 1) continue;
    const float score = along + 2 * aside;
    if (!best || score < bestScore) {
      best = b;
      bestScore = score;
    }
  }
  if (best) moveTo(best);
}

void Focus::Choose() {
  Button* b = Current();
  if (!b) return;
  Engine::Get().Click(b->gameObject());
}

void Focus::Step() {
  FocusState& st = focusState();
  // The pointer moving over a reachable control focuses it.
  const Vec2 pointer = Input::mousePosition();
  const bool pointerMoved = pointer.x != st.pointer.x || pointer.y != st.pointer.y;
  st.pointer = pointer;
  FocusScope* scope = Top();
  if (!scope) {
    st.repeating.clear();  // a lane held in a song moves nothing when a panel opens
    return;
  }
  if (scope->held) {
    bool held = false;
    Engine::Guard(scope, "focus held", [&] { held = scope->held(); });
    if (held) return;
  }
  if (pointerMoved)
    for (GameObject* o = Engine::Get().PointerTarget(pointer); o;
         o = o->transform.parent() ? o->transform.parent()->gameObject() : nullptr)
      if (auto* b = o->GetComponent<Button>()) {
        if (b->focusable) SetFocus(b);
        break;
      }
  const bool shift = Input::ControlHeld("Left Shift") || Input::ControlHeld("Right Shift");
  const double now = Time::realtimeSinceStartup;
  if (!st.repeating.empty()) {
    if (!Input::ControlHeld(st.repeating)) {
      st.repeating.clear();
    } else if (now >= st.nextRepeat) {
      MoveFocus(st.repeatMove);
      st.nextRepeat = std::max(st.nextRepeat + kRepeatEvery, now);
    }
  }
  // Copied: a press may load a scene or open a panel, and the next control reads the new top.
  const std::vector<Control> pressed = Input::ControlsDown();
  for (const Control& c : pressed) {
    FocusScope* top = Top();
    if (!top) return;
    std::optional<Move> move;
    if (IsAny(c, {"Up", "Pad DPad Up"}))
      move = Move::Up;
    else if (IsAny(c, {"Down", "Pad DPad Down"}))
      move = Move::Down;
    else if (IsAny(c, {"Left", "Pad DPad Left"}))
      move = Move::Left;
    else if (IsAny(c, {"Right", "Pad DPad Right"}))
      move = Move::Right;
    else if (c == "Tab")
      move = shift ? Move::Previous : Move::Next;
    if (move) {
      MoveFocus(*move);
      st.repeating = c;
      st.repeatMove = *move;
      st.nextRepeat = now + kRepeatDelay;
    } else if (IsAny(c, {"Return", "Keypad Enter", "Space", "Pad A"}))
      Choose();
    else if (IsAny(c, {"Escape", "Backspace", "Pad B"}) || (c == "Pad Start" && top->startGoesBack))
      if (top->back) Engine::Guard(top, "focus back", [&] { top->back(); });
  }
}

void Focus::Reset() { focusState() = FocusState{}; }

}  // namespace arrowsong
