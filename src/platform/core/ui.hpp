#pragma once
// The screen-space canvas and its widgets. A canvas takes the window's own shape: the portrait
// reference resolution is scaled to fit the window, and the canvas reaches on past it to every
// edge, so a widget's world position reads as screen pixels. Widgets are laid out inside the
// screen's safe area (clear of a notch and a home bar); pictures stretched over a whole screen or
// panel reach past it to the edges.

#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/core/camera.hpp"
#include "platform/core/object.hpp"
#include "platform/core/sprite.hpp"

namespace arrowsong {

// Placement of a widget inside its parent's rectangle.
class RectTransform : public Component {
 public:
  Vec2 anchorMin{0.5f, 0.5f}, anchorMax{0.5f, 0.5f};
  Vec2 pivot{0.5f, 0.5f};
  Vec2 anchoredPosition;
  Vec2 sizeDelta{100, 100};

  // Its picture reaches past the safe area to the screen's edges on each side where it is
  // anchored to an edge of a parent that lies on the safe area's edge (a header plate under a
  // notch). A widget stretched over the whole of such a parent does so by itself. Its children
  // stay where they would be without it, inside the safe area.
  bool bleed = false;

  Vec2 RectSize() const;    // reference units, the picture's whole reach
  Rect ScreenRect() const;  // pixels, from the lower-left corner
  // The rectangle its children are laid out in: its own without the reach past the safe area
  // (for a canvas, the safe area).
  Vec2 InnerSize() const;
  void Awake() override;

  // Convenience for scene builders.
  RectTransform* At(Vec2 anchor, Vec2 position, Vec2 size);
  RectTransform* Stretch(float left = 0, float bottom = 0, float right = 0, float top = 0);

 private:
  friend struct WidgetLayout;
  // Set by the layout: how far past its laid-out rectangle the picture reaches (bleed), on the
  // left and bottom and on the right and top, and which edges of its inner rectangle lie on the
  // safe area's (bits: left, bottom, right, top).
  Vec2 reachMin_, reachMax_;
  unsigned safeEdges_ = 0;
};

// On a widget with an Image: sized to cover the whole of its parent's picture (the screen, for a
// canvas's child) and centred on it, keeping the sprite's proportions, so a backdrop fills a
// window of any shape without stretching; what lies past the edges is cut off.
class CoverParent : public Component {};

// A component below a canvas that rearranges widgets for the screen's shape (a landscape window,
// a tall phone): told before each layout, in reference units, the canvas's size and its safe
// area's.
class CanvasShapeListener {
 public:
  virtual void OnCanvasShape(Vec2 canvasSize, Vec2 safeSize) = 0;

 protected:
  ~CanvasShapeListener() = default;
};

class Canvas : public Component {
 public:
  static inline Vec2 referenceResolution{540, 960};
  // Pixels per reference unit: the reference resolution fits the window (its short side as the
  // window's, on a portrait or landscape window alike).
  float scaleFactor() const { return Scale(); }
  static float Scale();
  // The canvas in reference units: the window's shape, at least the reference resolution.
  static Vec2 Size();
  // The screen's safe insets in reference units, and the safe area's size.
  static Insets SafeInsets();
  static Vec2 SafeSize();
  int sortingOrder = 0;
  // Lays out every widget below the canvas for the current screen size.
  void Layout();
  void Awake() override { Layout(); }
  // Lays out again only when the window changed size, so code that moves a widget keeps it there.
  void Update() override;
  static void LayoutAll();

 private:
  int lastWidth_ = 0, lastHeight_ = 0;
  Insets lastInsets_;
};

class Graphic : public Component {
 public:
  Color color = Color::White();
  bool raycastTarget = true;
};

class Image : public Graphic {
 public:
  // Simple stretches the whole picture over the rectangle; Sliced keeps the sprite's rim at its
  // own size and stretches only the middle, so corners and borders stay crisp at any size.
  enum class Type { Simple, Sliced };
  Sprite sprite;
  Type type = Type::Simple;
  bool preserveAspect = false;
  float fillAmount = 1;  // 0..1, horizontal fill from the left
};

// On a widget: its children are drawn, and take presses, only inside its rectangle (a list's
// viewport, so cards scrolled past its edges neither show nor catch a touch).
class RectMask : public Component {};

enum class TextAlign { Left, Center, Right };

class Text : public Graphic {
 public:
  Text() { raycastTarget = false; }
  std::string text;
  int fontSize = 32;
  TextAlign alignment = TextAlign::Center;
  bool bold = false;
};

// A call bound in the scene editor: a target component and one of its operations, with an argument
// where the control passes one. The target, and an object or component argument, are held by Ref:
// a call on a destroyed target is a no-op, and a destroyed argument arrives as null. When a
// template is cloned, a target or argument inside the template is pointed at the clone's own.
class Binding {
 public:
  Binding() = default;
  template <class T>
  Binding(T* target, void (T::*method)())
      : target_(target),
        call_([method](Component& c, Object*) { (static_cast<T&>(c).*method)(); }) {}
  template <class T, class O>
  requires std::is_base_of_v<Object, O> Binding(T* target, void (T::*method)(O*), O* arg)
      : target_(target),
        argument_(static_cast<Object*>(arg)),
        call_([method](Component& c, Object* a) {
          (static_cast<T&>(c).*method)(static_cast<O*>(a));
        }) {}
  template <class T, class A, class V>
  requires(!std::is_pointer_v<std::decay_t<A>>) Binding(T* target, void (T::*method)(A), V arg)
      : target_(target),
        call_([method, arg](Component& c, Object*) { (static_cast<T&>(c).*method)(arg); }) {}
  Binding(Component* target, std::function<void(Component&)> call)
      : target_(target), call_([call = std::move(call)](Component& c, Object*) { call(c); }) {}

  void Invoke() const;
  Component* target() const { return target_.get(); }
  void RemapReferences(const CloneMap& map) {
    map.Remap(target_);
    map.Remap(argument_);
  }

 private:
  Ref<Component> target_;
  Ref<Object> argument_;
  std::function<void(Component&, Object*)> call_;
};

class Event {
 public:
  void Add(Binding binding) { bindings_.push_back(std::move(binding)); }
  void Clear() { bindings_.clear(); }
  void Invoke() const;
  size_t size() const { return bindings_.size(); }
  void RemapReferences(const CloneMap& map) {
    for (Binding& b : bindings_) b.RemapReferences(map);
  }

 private:
  std::vector<Binding> bindings_;
};

class Button : public Component {
 public:
  bool interactable = true;
  // Whether the keyboard and pad focus can rest on it (a lane or a full-screen tap area: no).
  bool focusable = true;
  // A pointer that slides off lets go at once (a lane: a finger sliding off releases it), where
  // other controls wait for the pointer to come up and then do not click.
  bool releaseOnExit = false;
  Event onClick;    // press and release on the same button
  Event onPress;    // pointer went down on it
  Event onRelease;  // pointer came up after going down on it
  bool pressed() const { return pressed_; }

  void OnPointerDown() override;
  void OnPointerUp() override;
  void OnDisable() override { pressed_ = false; }
  void RemapReferences(const CloneMap& map) override {
    onClick.RemapReferences(map);
    onPress.RemapReferences(map);
    onRelease.RemapReferences(map);
  }

  void SetHovered(bool over) { over_ = over; }
  // The pointer went on to drag the list the button sits in: no release, no click.
  void CancelPress() { pressed_ = false; }

 private:
  bool pressed_ = false;
  bool over_ = true;
};

// Keyboard and pad navigation. A screen or panel that can be worked without a pointer carries a
// FocusScope on its root: every focusable, active, interactable Button below it is reachable,
// found afresh each frame, so a control added later needs nothing more. Only the topmost open
// scope (the highest canvas, then the one opened last) takes keys; with none open (a song
// playing) the focus takes nothing, and lanes stay lanes.
//
// Arrows and the pad's D-pad move to the nearest control in that direction, Tab (Shift+Tab) in
// the order of the hierarchy; Return, Space, Keypad Enter and pad A press the focused control
// through the same calls a pointer makes; Escape, Backspace and pad B go back. These are read as
// physical controls, not as the keys they are bound to.
class FocusScope : public Component {
 public:
  // The control focused when the scope opens (null, or not reachable: the first in order).
  std::function<Button*()> main;
  // What going back does; empty: the screen has no back.
  std::function<void()> back;
  // While true the scope reads no keys (a keys panel waiting for the press to bind).
  std::function<bool()> held;
  // Pad Start goes back too (the pause panel: Start resumes).
  bool startGoesBack = false;

  ~FocusScope() override;
  void OnEnable() override;
  void OnDisable() override;
  // Sets `main` to the first of `candidates` that can take the focus (a screen whose main
  // control depends on its state: PLAY, else UNLOCK, else TRY).
  void MainIsFirstOf(std::vector<Ref<Button>> candidates);
  // Sets `back` to press `control` as a tap would, while it is shown (the screen's BACK).
  void BackIsClickOf(Button* control);
  // The control that has the focus, once resolved (null: none).
  Button* focused() const { return focused_.get(); }

 private:
  friend class Focus;
  Ref<Button> focused_;
  bool chosen_ = false;  // the player moved the focus; until then it follows `main`
  uint64_t openedAt_ = 0;
};

// A scrolled list: brings an item that takes the focus into view.
class FocusReveal {
 public:
  virtual void Reveal(const Transform& item) = 0;

 protected:
  ~FocusReveal() = default;
};

// A list a finger drags: a press that starts on one of its controls and travels further than
// kSlopPixels scrolls the list instead, as on a phone. The drag counts from `fromY` (screen).
class DragScroll {
 public:
  static constexpr float kSlopPixels = 12;
  virtual void BeginDrag(float fromY) = 0;

 protected:
  ~DragScroll() = default;
};

class Focus {
 public:
  enum class Move { Left, Right, Up, Down, Next, Previous };
  // The engine's input step: the pointer moving over a control focuses it, then this frame's
  // navigation controls act.
  static void Step();
  // The topmost open scope, null when none is open.
  static FocusScope* Top();
  // The focused control of the topmost scope (null: none), and whether its mark shows (while the
  // player uses keys or a pad).
  static Button* Current();
  static bool MarkShown();
  // The scope's reachable controls, in hierarchy order.
  static std::vector<Button*> Reachable(const FocusScope& scope);
  static void MoveFocus(Move move);
  // Told when a move takes the focus to another control (the game sounds it).
  static inline std::function<void()> moved;
  static void SetFocus(Button* button);
  // Presses and releases the focused control as a pointer would.
  static void Choose();
  static void Reset();
};

class Slider : public Component {
 public:
  float minValue = 0, maxValue = 1;
  float value = 0;
  // The fraction of the bar that is filled.
  float normalizedValue() const;
};

}  // namespace arrowsong
