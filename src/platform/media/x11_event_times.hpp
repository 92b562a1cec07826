#pragma once
// The X server's own time of each key, mouse-button and touch event, on the monotonic clock.
//
// SDL stamps an event when it is pumped, so a press made while a frame works or a present blocks
// is stamped late. The X server stamps every input event when it happens (its `time`, in ms). On
// Linux the X.Org servers (Xorg, Xvfb) read that time from the monotonic clock, the one input
// stamps and the sound card's buffers share; each time is checked against the moment it is
// pumped (never after it, never absurdly before), and once one fails, or off X11, the run goes
// back to SDL's stamps for good.

#include <SDL2/SDL.h>

#include <cstdint>
#include <deque>

namespace arrowsong {

class X11EventTimes {
 public:
  // What the stamps of a run came from.
  struct Counts {
    long server = 0;  // the X server's time of the event
    long pumped = 0;  // SDL's stamp at the pump (off X11, or the server's clock not ours)
  };

  // Watches SDL's events of `window` from now on (asks SDL for the X events behind them). Does
  // nothing but count when the window is not an X11 one.
  explicit X11EventTimes(SDL_Window* window);
  ~X11EventTimes();
  X11EventTimes(const X11EventTimes&) = delete;
  X11EventTimes& operator=(const X11EventTimes&) = delete;

  // For a key, mouse-button or finger event just polled: the server's time of it in monotonic
  // seconds, or `pumped` (SDL's own stamp of it) when there is none to trust.
  double StampOf(const SDL_Event& event, double pumped);
  const Counts& counts() const { return counts_; }
  // False once a server time failed its check (or off X11): every stamp is SDL's then.
  bool trusted() const { return trusted_; }

  // For tests: the monotonic seconds an X time (ms, 32 bits) read at `nowSeconds` stands for.
  static double ServerSeconds(uint32_t serverMs, double nowSeconds);

 private:
  static int Watch(void* self, SDL_Event* event);
  void Seen(const SDL_Event& event);

  struct Paired {
    uint32_t type, sdlTicks, code;
    double seconds;
  };
  static uint32_t CodeOf(const SDL_Event& event);
  // Pairs an SDL event with the server's time of the X event it was made from.
  void Pair(const SDL_Event& event, uint32_t serverMs, double pumpedAt);

  bool x11_ = false, trusted_ = false;
  // The X event just dispatched: SDL sends its copy of a core X event right before the SDL events
  // made from it, so a key or button event pairs with the X event seen just before it. A touch
  // comes as an XInput2 event, whose copy SDL sends right after the finger event made from it: a
  // finger event waits for the touch seen just after it (the same finger of the same device), and
  // either order pairs.
  enum class Pending { Nothing, Key, Button, Touch } pending_ = Pending::Nothing;
  uint32_t pendingTime_ = 0;
  double pendingPumpedAt_ = 0;
  struct Touch {
    bool down;
    int64_t device, finger;
  };
  Touch pendingTouch_{};
  bool fingerWaits_ = false;
  SDL_Event waitingFinger_{};
  std::deque<Paired> paired_;
  Counts counts_;
};

}  // namespace arrowsong
