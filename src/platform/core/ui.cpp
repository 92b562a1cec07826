/*
 * Lays out the widgets below a canvas and runs the handlers bound to them. Layout fits the canvas
 * to the window, then Place and LayoutChildren walk down the tree, turning anchors, pivots and
 * offsets into local positions. RectSize goes the other way, climbing the ancestors for the size
 * its anchors are fractions of. Buttons turn pointer events into Event calls, which run each
 * Binding through Engine::Guard.
 */
#include "platform/core/ui.hpp"

#include <algorithm>

#include "platform/core/camera.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/scene.hpp"

namespace arrowsong {
namespace {

void LayoutChildren(Transform& parent, Vec2 parentSize, Vec2 parentPivot);

void Place(Transform& child, Vec2 parentSize, Vec2 parentPivot) {
  // A child without a RectTransform keeps its position and hands its parent's size and pivot on to
  // its own children.
  Vec2 size = parentSize, pivot = parentPivot;
  if (auto* rt = child.gameObject()->GetComponent<RectTransform>()) {
    // Positions are relative to the parent's pivot, in the parent's reference units.
    const Vec2 parentMin{-parentPivot.x * parentSize.x, -parentPivot.y * parentSize.y};
    // The pivot picks the point between the two anchors that the offset counts from. With anchors
    // 0 and 1 and pivot 0.5 it is the middle: in a parent 540 wide with a centred pivot, -270 +
    // 0.5 * 540 = 0.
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

// RectSize and this call each other up the tree until they meet a canvas, a missing parent or one
// without a RectTransform.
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
  // A mirrored widget has a negative scale; its rectangle still needs a positive width and height.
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
  // In a parent 540 wide, left 10 and right 30 give a size delta of -40 and an offset of -10: 500
  // wide, centred at 260, so it spans 10 to 510.
  sizeDelta = {-(left + right), -(bottom + top)};
  anchoredPosition = {(left - right) / 2, (bottom - top) / 2};
  return this;
}

float Canvas::scaleFactor() const {
  // The smaller ratio keeps the whole reference area visible: a 1080 by 1200 window gives min(2,
  // 1.25) = 1.25.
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

}  // namespace arrowsong
