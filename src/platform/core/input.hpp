#pragma once
// Keys that went down or up this frame, and the pointer.

#include <array>
#include <vector>

#include "platform/core/math.hpp"

namespace arrowsong {

enum class Key { LeftArrow, DownArrow, UpArrow, RightArrow, Escape, Space, Return, F11, Count };

struct PointerEvent {
  bool down;    // false: released
  Vec2 screen;  // pixels from the lower-left corner
};

class Input {
 public:
  static bool GetKeyDown(Key key);
  static bool GetKeyUp(Key key);
  static bool GetKey(Key key);
  static Vec2 mousePosition();
  static float mouseScrollDelta();

  // Fed by the window back end or by automation, before the frame that sees them.
  static void QueueKey(Key key, bool down);
  static void QueuePointer(bool down, Vec2 screen);
  static void QueueScroll(float amount);
  static void MovePointer(Vec2 screen);

  // Engine side: moves queued events into this frame's state.
  static void BeginFrame(std::vector<PointerEvent>& pointerEvents);
  static void Reset();

 private:
  static constexpr int kKeys = static_cast<int>(Key::Count);
  struct State {
    std::array<bool, kKeys> held{}, down{}, up{};
    std::vector<std::pair<Key, bool>> queuedKeys;
    std::vector<PointerEvent> queuedPointer;
    Vec2 pointer;
    float scroll = 0, queuedScroll = 0;
  };
  static State& state();
};

}  // namespace arrowsong
