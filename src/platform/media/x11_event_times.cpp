#include "platform/media/x11_event_times.hpp"

#include <cmath>

#include "platform/core/log.hpp"
#include "platform/media/audio_device.hpp"
// Last: it brings in Xlib, whose macros (None, Status, Bool...) would clash with other headers.
#include <SDL2/SDL_syswm.h>
#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/extensions/XInput2.h>
#endif

namespace arrowsong {
namespace {

// A server time is the moment the server took the event, so it is never after the pump that
// brings it (a millisecond is allowed for its rounding and a coarse server clock) and, on our
// clock, never seconds before it: not even a frame stalled by loading lasts that long.
constexpr double kAheadSeconds = 0.002;
constexpr double kOldestSeconds = 2.0;
// Pairings not yet asked for (events pumped but not polled) are kept up to this many.
constexpr size_t kMaxPaired = 512;

}  // namespace

X11EventTimes::X11EventTimes(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
#if defined(SDL_VIDEO_DRIVER_X11)
  x11_ =
      window && SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11;
#else
  (void)window;
#endif
  trusted_ = x11_;
  if (!x11_) return;
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
  SDL_AddEventWatch(&X11EventTimes::Watch, this);
}

X11EventTimes::~X11EventTimes() {
  if (!x11_) return;
  SDL_DelEventWatch(&X11EventTimes::Watch, this);
  SDL_EventState(SDL_SYSWMEVENT, SDL_IGNORE);
}

double X11EventTimes::ServerSeconds(uint32_t serverMs, double nowSeconds) {
  // The server's 32-bit milliseconds wrap every 49.7 days; what counts is how far back from now
  // the event lies.
  const auto nowMs = static_cast<uint64_t>(std::floor(nowSeconds * 1000));
  const uint32_t back = static_cast<uint32_t>(nowMs) - serverMs;
  // A time within a millisecond or two ahead of now (rounding) comes out just ahead.
  const int64_t ms = back > 0xffff0000u ? static_cast<int64_t>(nowMs) + (0x100000000ll - back)
                                        : static_cast<int64_t>(nowMs) - back;
  // The event happened somewhere within its millisecond: its middle.
  return (static_cast<double>(ms) + 0.5) / 1000;
}

uint32_t X11EventTimes::CodeOf(const SDL_Event& e) {
  switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: return static_cast<uint32_t>(e.key.keysym.scancode);
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: return e.button.button;
    case SDL_FINGERDOWN:
    case SDL_FINGERUP: return static_cast<uint32_t>(e.tfinger.fingerId);
    default: return 0;
  }
}

int X11EventTimes::Watch(void* self, SDL_Event* event) {
  static_cast<X11EventTimes*>(self)->Seen(*event);
  return 0;
}

// Called by SDL as each event is made: on the main thread for what its pump reads from the
// server, on the pad reader's for pads (which touch nothing here).
void X11EventTimes::Seen(const SDL_Event& e) {
  const bool finger = (e.type == SDL_FINGERDOWN || e.type == SDL_FINGERUP) &&
                      e.tfinger.touchId != SDL_MOUSE_TOUCHID;
#if defined(SDL_VIDEO_DRIVER_X11)
  if (e.type == SDL_SYSWMEVENT) {
    pending_ = Pending::Nothing;
    const SDL_SysWMmsg* msg = e.syswm.msg;
    if (!msg || msg->subsystem != SDL_SYSWM_X11) return;
    const XEvent& x = msg->msg.x11.event;
    const double now = MonotonicSeconds();
    if (x.type == KeyPress || x.type == KeyRelease) {
      pending_ = Pending::Key;
      pendingTime_ = static_cast<uint32_t>(x.xkey.time);
    } else if (x.type == ButtonPress || x.type == ButtonRelease) {
      pending_ = Pending::Button;
      pendingTime_ = static_cast<uint32_t>(x.xbutton.time);
    } else if (x.type == GenericEvent && x.xcookie.data &&
               (x.xcookie.evtype == XI_TouchBegin || x.xcookie.evtype == XI_TouchEnd)) {
      const auto* t = static_cast<const XIDeviceEvent*>(x.xcookie.data);
      const Touch touch{x.xcookie.evtype == XI_TouchBegin, t->sourceid, t->detail};
      const auto time = static_cast<uint32_t>(t->time);
      const SDL_TouchFingerEvent& f = waitingFinger_.tfinger;
      if (fingerWaits_ && (f.type == SDL_FINGERDOWN) == touch.down && f.touchId == touch.device &&
          f.fingerId == touch.finger) {
        fingerWaits_ = false;
        Pair(waitingFinger_, time, now);
        return;
      }
      pending_ = Pending::Touch;
      pendingTouch_ = touch;
      pendingTime_ = time;
    }
    fingerWaits_ = false;
    pendingPumpedAt_ = now;
    return;
  }
#endif
  if (finger) {
    fingerWaits_ = false;
    if (pending_ == Pending::Touch && pendingTouch_.down == (e.type == SDL_FINGERDOWN) &&
        pendingTouch_.device == e.tfinger.touchId && pendingTouch_.finger == e.tfinger.fingerId) {
      pending_ = Pending::Nothing;
      Pair(e, pendingTime_, pendingPumpedAt_);
      return;
    }
    if (pending_ == Pending::Touch) pending_ = Pending::Nothing;
    waitingFinger_ = e;
    fingerWaits_ = x11_;
    return;
  }
  const bool key = e.type == SDL_KEYDOWN || e.type == SDL_KEYUP;
  const bool button = (e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP) &&
                      e.button.which != SDL_TOUCH_MOUSEID;
  if (!(key && pending_ == Pending::Key) && !(button && pending_ == Pending::Button)) return;
  pending_ = Pending::Nothing;
  Pair(e, pendingTime_, pendingPumpedAt_);
}

void X11EventTimes::Pair(const SDL_Event& e, uint32_t serverMs, double pumpedAt) {
  if (!trusted_) return;
  const double at = ServerSeconds(serverMs, pumpedAt);
  if (at > pumpedAt + kAheadSeconds || at < pumpedAt - kOldestSeconds) {
    trusted_ = false;
    paired_.clear();
    Debug::Log("input: the X server's event times are not on this machine's monotonic clock (" +
               std::to_string((at - pumpedAt) * 1000) +
               " ms from the pump); events are stamped when pumped");
    return;
  }
  if (paired_.size() >= kMaxPaired) paired_.pop_front();
  paired_.push_back({e.type, e.common.timestamp, CodeOf(e), at});
}

double X11EventTimes::StampOf(const SDL_Event& e, double pumped) {
  for (auto it = paired_.begin(); it != paired_.end(); ++it)
    if (it->type == e.type && it->sdlTicks == e.common.timestamp && it->code == CodeOf(e)) {
      const double at = it->seconds;
      // Events come out in the order they went in: pairings before this one were never polled
      // (the queue was flushed).
      paired_.erase(paired_.begin(), it + 1);
      ++counts_.server;
      return at;
    }
  ++counts_.pumped;
  return pumped;
}

}  // namespace arrowsong
