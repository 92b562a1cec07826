#pragma once
// Keys that went down or up this frame, the pointers, and the routing of physical controls to keys.
//
// The game reads `Key`s: the four lanes, Escape (pause and back) and a few fixed keys. A back end
// reports physical controls by the name a player sees ("Left", "D", "Pad A", "Joy 3"), and the
// bindings turn them into keys, so rebinding a lane changes no game code. Every finger (and the
// mouse) is its own pointer, with its own id. Every event keeps the moment it happened (its stamp,
// on the audio device's clock), so a press is judged by its own time, not the frame's.

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/core/math.hpp"

namespace arrowsong {

enum class Key {
  LeftArrow,
  DownArrow,
  UpArrow,
  RightArrow,
  Escape,
  Space,
  Return,
  F11,
  Retry,  // held a moment in a song, it starts the song again
  Count
};

// A physical control: a keyboard key by its name ("Left", "D", "Escape"), a mapped gamepad button
// ("Pad A", "Pad DPad Left", "Pad Start"), or a button of a pad with no known mapping ("Joy 3").
using Control = std::string;
inline constexpr const char* kPadPrefix = "Pad ";
inline constexpr const char* kJoyPrefix = "Joy ";
// True for a gamepad button (mapped or not), false for a key.
bool IsPadControl(const Control& control);

// An event with no stamp of its own happened at the frame that reads it.
inline constexpr double kNoStamp = std::numeric_limits<double>::quiet_NaN();

struct PointerEvent {
  bool down;            // false: released (or, with `moved`, still down)
  Vec2 screen;          // pixels from the lower-left corner
  int64_t pointer = 0;  // 0 the mouse; each finger its own id
  bool moved = false;   // a held pointer moved to `screen`
  double stamp = kNoStamp;
};

// A key that went down or up, and when.
struct KeyEvent {
  Key key;
  bool down;
  double stamp;
};

class Input {
 public:
  static constexpr int64_t kMouse = 0;

  static bool GetKeyDown(Key key);
  static bool GetKeyUp(Key key);
  static bool GetKey(Key key);
  static Vec2 mousePosition();
  static float mouseScrollDelta();
  // Physical controls that went down this frame, in order (press-to-bind listens here).
  static const std::vector<Control>& ControlsDown();
  // Whether a physical control is held now, bound or not ("Left Shift" for Shift+Tab).
  static bool ControlHeld(const Control& control);

  // How the player last played: prompts name the way ("TAP" only by touch). Before any input it
  // is Touch where the device has a touch screen (the back end says so), else Keyboard.
  enum class Way { Keyboard, Pad, Mouse, Touch };
  static Way way();
  static void SetTouchScreen(bool present);
  static bool PlayingByTouch() { return way() == Way::Touch; }
  // The player's last input was a key or a pad button they pressed.
  static bool PlayingByKeys();
  // This frame's key changes, in the order they were queued (a held key's repeats left out).
  static const std::vector<KeyEvent>& KeyEvents();
  // The stamp of the pointer event being dispatched, or of a press automation makes; kNoStamp
  // outside one.
  static double eventStamp();
  static void SetEventStamp(double stamp);

  // Fed by the window back end or by automation, before the frame that sees them.
  static void QueueKey(Key key, bool down, double stamp = kNoStamp);
  // A physical control went down or up; its binding, if any, queues the key. `timestamp` is the
  // event's own time in seconds on the audio device's clock (kNoStamp: none).
  static void QueueControl(const Control& control, bool down, double timestamp = kNoStamp);
  static void QueuePointer(bool down, Vec2 screen, int64_t pointer = kMouse,
                           double stamp = kNoStamp);
  static void QueuePointerMove(int64_t pointer, Vec2 screen);
  static void QueueScroll(float amount);
  static void MovePointer(Vec2 screen);

  // Bindings: which key each physical control presses, by the back end's own spelling of its
  // name (platform/core/control_names.hpp gives it). Unbound controls press nothing.
  static void SetBindings(std::map<Control, Key> bindings);
  static const std::map<Control, Key>& Bindings();
  static std::map<Control, Key> DefaultBindings();
  // The time of the last press of `key` this frame, as its control reported it (kNoStamp: none).
  static double KeyDownTimestamp(Key key);

  // Gamepads, as the back end sees them come and go. `known`: SDL has a mapping for it.
  struct Pad {
    int id;
    std::string name;
    bool known;
  };
  static void PadConnected(Pad pad);
  static void PadRemoved(int id);
  static const std::vector<Pad>& Pads();
  // Told on the main thread, in the input step. The game pauses a song on removal.
  static inline std::function<void(const Pad&)> onPadConnected, onPadRemoved;

  // Engine side: moves queued events into this frame's state.
  static void BeginFrame(std::vector<PointerEvent>& pointerEvents);
  static void Reset();

 private:
  static constexpr int kKeys = static_cast<int>(Key::Count);
  struct QueuedKey {
    Key key;
    bool down;
    double timestamp;
    bool again = false;  // a second control of a held key: a new press without a release
  };
  struct State {
    std::array<bool, kKeys> held{}, down{}, up{};
    std::array<double, kKeys> downTimestamp{};
    std::vector<KeyEvent> keyEvents;
    double eventStamp = kNoStamp;
    std::vector<QueuedKey> queuedKeys;
    std::vector<Control> queuedControls, controlsDown;
    std::vector<PointerEvent> queuedPointer;
    Vec2 pointer;
    float scroll = 0, queuedScroll = 0;
    std::map<Control, Key> bindings = DefaultBindings();
    // Held controls and the key each pressed: releasing one of a lane's two keys keeps the lane
    // held while the other is down.
    std::map<Control, Key> heldControls;
    std::vector<Pad> pads;
    std::set<Control> physicalHeld;
    bool touchScreen = false;
    bool anyInput = false, keysSeen = false;
    Way lastWay = Way::Keyboard;
  };
  static State& state();
};

}  // namespace arrowsong
