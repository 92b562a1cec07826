#include "platform/core/input.hpp"

namespace arrowsong {

Input::State& Input::state() {
  static State s;
  return s;
}

bool Input::GetKeyDown(Key key) { return state().down[static_cast<int>(key)]; }
bool Input::GetKeyUp(Key key) { return state().up[static_cast<int>(key)]; }
bool Input::GetKey(Key key) { return state().held[static_cast<int>(key)]; }
Vec2 Input::mousePosition() { return state().pointer; }
float Input::mouseScrollDelta() { return state().scroll; }

const std::vector<KeyEvent>& Input::KeyEvents() { return state().keyEvents; }
double Input::eventStamp() { return state().eventStamp; }
void Input::SetEventStamp(double stamp) { state().eventStamp = stamp; }

void Input::QueueKey(Key key, bool down, double stamp) {
  state().queuedKeys.push_back({key, down, stamp});
}

void Input::QueuePointer(bool down, Vec2 screen, double stamp) {
  state().queuedPointer.push_back({down, screen, stamp});
}

void Input::QueueScroll(float amount) { state().queuedScroll += amount; }

void Input::MovePointer(Vec2 screen) { state().pointer = screen; }

void Input::BeginFrame(std::vector<PointerEvent>& pointerEvents) {
  State& s = state();
  s.down.fill(false);
  s.up.fill(false);
  s.keyEvents.clear();
  for (const KeyEvent& e : s.queuedKeys) {
    const int k = static_cast<int>(e.key);
    if (e.down != s.held[k]) s.keyEvents.push_back(e);
    if (e.down && !s.held[k]) s.down[k] = true;
    if (!e.down && s.held[k]) s.up[k] = true;
    s.held[k] = e.down;
  }
  s.queuedKeys.clear();
  pointerEvents.swap(s.queuedPointer);
  s.queuedPointer.clear();
  if (!pointerEvents.empty()) s.pointer = pointerEvents.back().screen;
  s.scroll = s.queuedScroll;
  s.queuedScroll = 0;
}

void Input::Reset() { state() = State{}; }

}  // namespace arrowsong
