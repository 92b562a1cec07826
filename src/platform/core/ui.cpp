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

void LayoutChildren(Transform& parent, Vec2 parentSize, Vec2 parentPivot);

void Place(Transform& child, Vec2 parentSize, Vec2 parentPivot) {
  Vec2 size = parentSize, pivot = parentPivot;
  if (auto* rt = child.gameObject()->GetComponent<RectTransform>()) {
    // Positions are relative to the parent's pivot, in the parent's reference units.
    const Vec2 parentMin{-parentPivot.x * parentSize.x, -parentPivot.y * parentSize.y};
    const Vec2 a{rt->anchorMin.x + (rt->anchorMax.x - rt->anchorMin.x) * rt->pivot.x,
                 rt->anchorMin.y + (rt->anchorMax.y - rt->anchorMin.y) * rt->pivot.y};
    child.localPosition.x = parentMin.x + a.x * parentSize.x + rt->anchoredPosition.x;
    child.localPosition.y = parentMin.y + a.y * parentSize.y + rt->anchoredPosition.y;
    size = rt->RectSize();
    pivot = rt->pivot;
  }
  LayoutChildren(child, size, pivot);
}

void LayoutChildren(Transform& parent, Vec2 parentSize, Vec2 parentPivot) {
  for (Transform* child : parent.children()) Place(*child, parentSize, parentPivot);
}

}  // namespace

static Vec2 ParentSizeOf(const RectTransform& rt) {
  const Transform* p = rt.transform().parent();
  if (!p) return Canvas::referenceResolution;
  if (auto* prt = p->gameObject()->GetComponent<RectTransform>()) return prt->RectSize();
  return Canvas::referenceResolution;
}

Vec2 RectTransform::RectSize() const {
  const Vec2 parent = GetComponent<Canvas>() ? Canvas::referenceResolution : ParentSizeOf(*this);
  if (GetComponent<Canvas>()) return parent;
  return {sizeDelta.x + (anchorMax.x - anchorMin.x) * parent.x,
          sizeDelta.y + (anchorMax.y - anchorMin.y) * parent.y};
}

Rect RectTransform::ScreenRect() const {
  const Vec2 size = RectSize();
  const Vec3 scale = transform().lossyScale();
  const Vec3 p = transform().position();
  const float w = size.x * std::abs(scale.x), h = size.y * std::abs(scale.y);
  return {p.x - pivot.x * w, p.y - pivot.y * h, w, h};
}

void RectTransform::Awake() {
  // A widget created after its canvas was laid out (a cloned card) places itself.
  if (GetComponent<Canvas>()) return;
  const Transform* p = transform().parent();
  if (!p || !p->gameObject()->GetComponentInParent<Canvas>()) return;
  auto* prt = p->gameObject()->GetComponent<RectTransform>();
  Place(transform(), ParentSizeOf(*this), prt ? prt->pivot : Vec2{0.5f, 0.5f});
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
  sizeDelta = {-(left + right), -(bottom + top)};
  anchoredPosition = {(left - right) / 2, (bottom - top) / 2};
  return this;
}

float Canvas::scaleFactor() const {
  return std::min(Screen::width / referenceResolution.x, Screen::height / referenceResolution.y);
}

void Canvas::Layout() {
  const float s = scaleFactor();
  transform().localPosition = {Screen::width / 2.0f, Screen::height / 2.0f, 0};
  transform().localScale = {s, s, 1};
  lastWidth_ = Screen::width;
  lastHeight_ = Screen::height;
  LayoutChildren(transform(), referenceResolution, {0.5f, 0.5f});
}

void Canvas::Update() {
  if (lastWidth_ != Screen::width || lastHeight_ != Screen::height) Layout();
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
  if (!pressed_) return;
  pressed_ = false;
  onRelease.Invoke();
  if (over_ && interactable) onClick.Invoke();
}

float Slider::normalizedValue() const {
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
