#pragma once
// Gamepads through SDL's game controller API, for the window back end: pads come and go at any
// time (hot-plug), their buttons reach the input layer as named controls ("Pad A", "Pad DPad
// Left", "Pad Start") with the events' own timestamps. A joystick SDL has no mapping for is
// reported once and still sends its raw buttons ("Joy 3"), so they can be bound.
//
// SDL reads a pad, and stamps what changed, only when someone asks it to; left to the main thread
// that happens when it pumps, which it cannot do while a present blocks (a GL driver drawing and
// copying inside it), so a press would be stamped late, or a short one lost when a frame slips.
// A thread of its own therefore reads the pads every millisecond: their events are queued, and
// stamped, as they happen, whatever the main thread is doing. Only SDL's joystick update runs on
// it; everything the game sees still comes through the main thread's events. SDL's own stamp
// counts whole milliseconds, so each button event is also timed on the monotonic clock as SDL
// makes it, and that time is its stamp.

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>

union SDL_Event;
struct _SDL_GameController;
struct _SDL_Joystick;

namespace arrowsong {

class SdlGamepads {
 public:
  // Starts SDL's game controller subsystem; without it (no such support) pads are simply absent.
  SdlGamepads();
  ~SdlGamepads();
  SdlGamepads(const SdlGamepads&) = delete;
  SdlGamepads& operator=(const SdlGamepads&) = delete;

  // Handles a pad's event; false for any other event.
  bool Handle(const SDL_Event& e);

  // The name a player reads on SDL's game controller button `button` ("A", "DPad Left"), or
  // nullptr for a button the game does not name. Its controls are "Pad " and this name.
  static const char* ButtonName(uint8_t button);

  // Held by the main thread while it pumps and polls: the reading thread is never halfway through
  // a pad's update then, so a change made before a pump is in the queue when the pump returns.
  std::unique_lock<std::mutex> HoldReading() { return std::unique_lock<std::mutex>(reading_); }
  // Whether an open pad can rumble, and a rumble of `ms` on every such pad (the one in the
  // player's hands among them).
  bool CanRumble() const;
  void Rumble(int ms);

  // How often the reading thread has read the pads (for the report).
  long reads() const { return reads_.load(std::memory_order_relaxed); }

  // How often the pads are read, off the main thread.
  static constexpr double kReadSeconds = 0.001;

 private:
  void ReadPads();
  static void RaisePriority();
  static int Watch(void* self, SDL_Event* event);
  // The moment SDL made a button event, or SDL's own stamp of it when it was not seen made.
  double StampOf(const SDL_Event& event);
  struct Made {
    uint32_t type, ticks;
    int32_t which;
    uint8_t button;
    double at;
  };

  void Open(int deviceIndex);
  void Close(int instanceId);

  bool started_ = false;
  std::map<int, _SDL_GameController*> controllers_;  // by joystick instance id
  std::map<int, _SDL_Joystick*> unmapped_;
  std::set<std::string> reported_;  // pads without a mapping, by GUID: reported once each
  std::mutex reading_;
  std::mutex madeLock_;
  std::deque<Made> made_;  // button events made and not yet handled, oldest first
  std::atomic<bool> stop_{false};
  std::atomic<long> reads_{0};
  std::thread reader_;
};

}  // namespace arrowsong
