#pragma once
// Keys that went down or up this frame, and the pointer. Every event keeps the moment it happened
// (its stamp, on the audio device's clock), so a press is judged by its own time, not the frame's.

#include <array>
#include <limits>
#include <vector>

#include "platform/core/math.hpp"

namespace arrowsong {

enum class Key { LeftArrow, DownArrow, UpArrow, RightArrow, Escape, Space, Return, F11, Count };

// An event with no stamp of its own happened at the frame that reads it.
inline constexpr double kNoStamp = std::numeric_limits<double>::quiet_NaN();

struct PointerEvent {
  bool down;    // false: released
  Vec2 screen;  // pixels from the lower-left corner
  double stamp = kNoStamp;
};

struct KeyEvent {
  Key key;
  bool down;
  double stamp;
};

class Input {
 public:
  static bool GetKeyDown(Key key);
  static bool GetKeyUp(Key key);
  static bool GetKey(Key key);
  static Vec2 mousePosition();
  static float mouseScrollDelta();

  // This frame's key changes, in the order they happened (repeats of a held state left out).
  static const std::vector<KeyEvent>& KeyEvents();
  // The stamp of the pointer event being dispatched, or of a press automation makes; kNoStamp
  // outside one.
  static double eventStamp();
  static void SetEventStamp(double stamp);

  // Fed by the window back end or by automation, before the frame that sees them.
  static void QueueKey(Key key, bool down, double stamp = kNoStamp);
  static void QueuePointer(bool down, Vec2 screen, double stamp = kNoStamp);
  static void QueueScroll(float amount);
  static void MovePointer(Vec2 screen);

  // Engine side: moves queued events into this frame's state.
  static void BeginFrame(std::vector<PointerEvent>& pointerEvents);
  static void Reset();

 private:
  static constexpr int kKeys = static_cast<int>(Key::Count);
  struct State {
    std::array<bool, kKeys> held{}, down{}, up{};
    std::vector<KeyEvent> queuedKeys, keyEvents;
    double eventStamp = kNoStamp;
    std::vector<PointerEvent> queuedPointer;
    Vec2 pointer;
    float scroll = 0, queuedScroll = 0;
  };
  static State& state();
};

}  // namespace arrowsong
