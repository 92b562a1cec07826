/*
 * Collects device events as they arrive and turns them into one frame's key, pointer and scroll
 * state. The queueing functions append to pending lists; BeginFrame drains those, and the
 * per-frame getters answer from the result until the next drain. ControlHeld and way do not wait
 * for it: they follow events as they are queued. Named controls pass through the bindings first,
 * and several may share one key, so the code tracks which key each held control pressed. All of it
 * sits in one shared State.
 */
#include "platform/core/input.hpp"

#include <algorithm>

#include "platform/core/engine.hpp"

namespace arrowsong {

// Searching backwards from position 0 can match only at the very start, which makes this a prefix
// test.
bool IsPadControl(const Control& control) {
  return control.rfind(kPadPrefix, 0) == 0 || control.rfind(kJoyPrefix, 0) == 0;
}

Input::State& Input::state() {
  static State s;
  return s;
}

bool Input::GetKeyDown(Key key) { return state().down[static_cast<int>(key)]; }
bool Input::GetKeyUp(Key key) { return state().up[static_cast<int>(key)]; }
bool Input::GetKey(Key key) { return state().held[static_cast<int>(key)]; }
Vec2 Input::mousePosition() { return state().pointer; }
float Input::mouseScrollDelta() { return state().scroll; }
const std::vector<Control>& Input::ControlsDown() { return state().controlsDown; }
double Input::KeyDownTimestamp(Key key) { return state().downTimestamp[static_cast<int>(key)]; }
bool Input::ControlHeld(const Control& control) { return state().physicalHeld.count(control) > 0; }

// Until something has been pressed, the guess rests on whether the device has a touch screen.
Input::Way Input::way() {
  const State& s = state();
  if (!s.anyInput) return s.touchScreen ? Way::Touch : Way::Keyboard;
  return s.lastWay;
}

// QueueControl sets keysSeen on a press; QueueKey does not, so keys queued directly leave this
// unchanged.
bool Input::PlayingByKeys() {
  const State& s = state();
  return s.keysSeen && (s.lastWay == Way::Keyboard || s.lastWay == Way::Pad);
}

void Input::SetTouchScreen(bool present) { state().touchScreen = present; }

const std::vector<KeyEvent>& Input::KeyEvents() { return state().keyEvents; }
double Input::eventStamp() { return state().eventStamp; }
void Input::SetEventStamp(double stamp) { state().eventStamp = stamp; }

void Input::QueueKey(Key key, bool down, double stamp) {
  state().queuedKeys.push_back({key, down, stamp});
}

void Input::QueueControl(const Control& control, bool down, double timestamp) {
  State& s = state();
  if (down) {
    s.anyInput = s.keysSeen = true;
    s.lastWay = IsPadControl(control) ? Way::Pad : Way::Keyboard;
    s.physicalHeld.insert(control);
  } else {
    s.physicalHeld.erase(control);
  }
  if (down) {
    // Recorded before the repeat and binding checks, so ControlsDown also reports repeats and
    // controls bound to nothing.
    s.queuedControls.push_back(control);
    if (s.heldControls.count(control)) return;  // a repeat
    auto it = s.bindings.find(control);
    if (it == s.bindings.end()) return;
    const Key key = it->second;
    // With Left and D both on LeftArrow, pressing D while Left is held queues a second down marked
    // `again`, which BeginFrame counts as a fresh press. Releasing either one then queues nothing;
    // releasing the other queues the up.
    const bool again = std::any_of(s.heldControls.begin(), s.heldControls.end(),
                                   [&](const auto& held) { return held.second == key; });
    s.heldControls.emplace(control, key);
    s.queuedKeys.push_back({key, true, timestamp, again});
    return;
  }
  // The key comes from what the press recorded, not from the current bindings, so a release
  // matches its own press.
  auto it = s.heldControls.find(control);
  if (it == s.heldControls.end()) return;
  const Key key = it->second;
  s.heldControls.erase(it);
  const bool stillHeld = std::any_of(s.heldControls.begin(), s.heldControls.end(),
                                     [&](const auto& held) { return held.second == key; });
  if (!stillHeld) s.queuedKeys.push_back({key, false, timestamp});
}

void Input::QueuePointer(bool down, Vec2 screen, int64_t pointer, double stamp) {
  State& s = state();
  s.anyInput = true;
  s.lastWay = pointer == kMouse ? Way::Mouse : Way::Touch;
  state().queuedPointer.push_back({down, screen, pointer, false, stamp});
}

// A move leaves lastWay alone; only presses and releases change it.
void Input::QueuePointerMove(int64_t pointer, Vec2 screen) {
  state().queuedPointer.push_back({true, screen, pointer, true});
}

void Input::QueueScroll(float amount) { state().queuedScroll += amount; }

void Input::MovePointer(Vec2 screen) { state().pointer = screen; }

std::map<Control, Key> Input::DefaultBindings() {
  return {
      {"Left", Key::LeftArrow},   {"D", Key::LeftArrow},
      {"Down", Key::DownArrow},   {"F", Key::DownArrow},
      {"Up", Key::UpArrow},       {"J", Key::UpArrow},
      {"Right", Key::RightArrow}, {"K", Key::RightArrow},
      {"Escape", Key::Escape},    {"Space", Key::Space},
      {"Return", Key::Return},    {"Keypad Enter", Key::Return},
      {"F11", Key::F11},          {"Pad DPad Left", Key::LeftArrow},
      {"Pad X", Key::LeftArrow},  {"Pad DPad Down", Key::DownArrow},
      {"Pad A", Key::DownArrow},  {"Pad DPad Up", Key::UpArrow},
      {"Pad Y", Key::UpArrow},    {"Pad DPad Right", Key::RightArrow},
      {"Pad B", Key::RightArrow}, {"Pad Start", Key::Escape},
      {"`", Key::Retry},
  };
}

void Input::SetBindings(std::map<Control, Key> bindings) {
  State& s = state();
  s.bindings = std::move(bindings);
  // A held control whose binding went away lets its key go, so no lane stays stuck down.
  for (auto it = s.heldControls.begin(); it != s.heldControls.end();) {
    auto bound = s.bindings.find(it->first);
    // A control still bound to the same key stays held, so rebinding other controls does not
    // interrupt it.
    if (bound != s.bindings.end() && bound->second == it->second) {
      ++it;
      continue;
    }
    const Key key = it->second;
    it = s.heldControls.erase(it);
    if (std::none_of(s.heldControls.begin(), s.heldControls.end(),
                     [&](const auto& held) { return held.second == key; }))
      s.queuedKeys.push_back({key, false, kNoStamp});
  }
}

const std::map<Control, Key>& Input::Bindings() { return state().bindings; }

void Input::PadConnected(Pad pad) {
  State& s = state();
  // A pad reported again under the same id replaces its old entry instead of appearing twice.
  std::erase_if(s.pads, [&](const Pad& p) { return p.id == pad.id; });
  s.pads.push_back(pad);
  if (onPadConnected) {
    const Pad added = s.pads.back();
    Engine::Guard(nullptr, "pad connected", [&] { onPadConnected(added); });
  }
}

void Input::PadRemoved(int id) {
  State& s = state();
  auto it = std::find_if(s.pads.begin(), s.pads.end(), [&](const Pad& p) { return p.id == id; });
  if (it == s.pads.end()) return;
  const Pad gone = *it;
  s.pads.erase(it);
  // Its buttons will never come up by themselves. Button names do not say which pad they came
  // from, so every held pad button lets go; a second pad's player presses again.
  std::vector<Control> released;
  // Names are gathered first because QueueControl erases from heldControls, which would invalidate
  // this loop's iterator.
  for (const auto& [control, key] : s.heldControls)
    if (IsPadControl(control)) released.push_back(control);
  for (const Control& c : released) QueueControl(c, false);
  if (onPadRemoved) Engine::Guard(nullptr, "pad removed", [&] { onPadRemoved(gone); });
}

const std::vector<Input::Pad>& Input::Pads() { return state().pads; }

// Replays the queue in order, so a press and release within one frame set both down and up and
// leave the key not held. If a key is pressed twice in a frame, downTimestamp keeps the later
// stamp while keyEvents keeps both.
void Input::BeginFrame(std::vector<PointerEvent>& pointerEvents) {
  State& s = state();
  s.down.fill(false);
  s.up.fill(false);
  s.downTimestamp.fill(kNoStamp);
  s.keyEvents.clear();
  for (const QueuedKey& q : s.queuedKeys) {
    const int k = static_cast<int>(q.key);
    // A down for a key already held is dropped unless it came from a second control.
    if (q.down && (!s.held[k] || q.again)) {
      s.down[k] = true;
      s.downTimestamp[k] = q.timestamp;
      s.keyEvents.push_back({q.key, true, q.timestamp});
    }
    if (!q.down && s.held[k]) {
      s.up[k] = true;
      s.keyEvents.push_back({q.key, false, q.timestamp});
    }
    s.held[k] = q.down;
  }
  s.queuedKeys.clear();
  // Swapping hands over the queued list and reuses the old one's storage; the clear then discards
  // last frame's entries.
  s.controlsDown.swap(s.queuedControls);
  s.queuedControls.clear();
  pointerEvents.swap(s.queuedPointer);
  s.queuedPointer.clear();
  // The last event wins, moves included; with no events the pointer stays where it was.
  if (!pointerEvents.empty()) s.pointer = pointerEvents.back().screen;
  s.scroll = s.queuedScroll;
  s.queuedScroll = 0;
}

void Input::Reset() {
  // The device's touch screen outlives a reset of what was pressed.
  const bool touchScreen = state().touchScreen;
  state() = State{};
  state().touchScreen = touchScreen;
}

}  // namespace arrowsong
