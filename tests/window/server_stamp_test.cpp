// A key press is stamped when the X server took it, not when the game got round to pumping it: real
// XTest presses against a window under Xvfb whose loop is busy for 40 ms after each press. A server
// time that cannot be on this machine's clock sends the stamps back to the pump. A touch takes the
// time of the XInput2 event it came from (Xvfb has no touch screen: the X events SDL would pass on
// are made here, in the order SDL sends them and the other way round).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "../support/harnesses.hpp"
#include "../support/xvfb_child.hpp"
#include "app/harness.hpp"
#include "app/window_run.hpp"
#include "platform/core/input.hpp"
#include "platform/core/scene.hpp"
#include "platform/media/audio_device.hpp"
#include "platform/media/x11_event_times.hpp"
// Last: Xlib's macros would rename the game's identifiers.
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace arrowsong {
namespace {

constexpr const char* kChildVariable = "ARROWSONG_STAMP_CHILD";
constexpr const char* kTitle = "Arrowsong stamp test";

TEST(ServerStamps, MapTheServersMillisecondsOntoTheMonotonicClock) {
  struct Case {
    const char* name;
    uint32_t serverMs;
    double now, expected;
  };
  const Case cases[] = {
      {"3 ms before now", 99997, 100.0004, 99.9975},
      {"this millisecond", 100000, 100.0004, 100.0005},
      // The server's clock is coarse: a time just ahead of the pump is just ahead, not 49 days
      // back.
      {"1 ms ahead", 100001, 100.0004, 100.0015},
      // 2^32 ms after the monotonic clock's start the server's milliseconds start again at 0.
      {"across the wrap", 0xfffffffeu, 4294967.2985, 4294967.2945},
      {"after the wrap", 3, 4294967.3005, 4294967.2995},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(X11EventTimes::ServerSeconds(c.serverMs, c.now), c.expected, 1e-6);
  }
}

Window FindWindow(Display* d, Window w) {
  char* name = nullptr;
  if (XFetchName(d, w, &name) && name) {
    const bool match = std::strcmp(name, kTitle) == 0;
    XFree(name);
    if (match) return w;
  }
  Window root = 0, parent = 0, *children = nullptr;
  unsigned n = 0;
  Window found = 0;
  if (XQueryTree(d, w, &root, &parent, &children, &n)) {
    for (unsigned i = 0; i < n && !found; ++i) found = FindWindow(d, children[i]);
    if (children) XFree(children);
  }
  return found;
}

// A real window on the X server, showing an empty scene on the wall clock.
struct ProbeWindow {
  SdlBackend* window = nullptr;
  std::unique_ptr<Harness> harness;
  ProbeWindow() {
    const WindowOptions shape;
    HarnessOptions o = BareWindowOptions(true, shape.width, shape.height, kTitle, &window);
    o.engine.clock = std::make_unique<WallClock>();
    harness = std::make_unique<Harness>(std::move(o));
    SceneManager::Register("Probe", [](Scene& s) { s.CreateObject("root"); });
    harness->engine().LoadSceneNow("Probe");
  }
};

// The child runs on the test's own X server: a real window, real X key presses, and a loop that
// does not pump for 40 ms after each (as when a present blocks or a frame is busy).
void PressWhileBusy() {
  ProbeWindow probe;
  SdlBackend* window = probe.window;
  Harness& h = *probe.harness;
  const auto frames = [&](double seconds) {
    const double end = MonotonicSeconds() + seconds;
    while (MonotonicSeconds() < end) {
      h.engine().Frame();
      WaitForFrame(*window, MonotonicSeconds() + 1.0 / 120);
    }
  };
  frames(0.5);  // mapped and drawn

  Display* d = XOpenDisplay(nullptr);
  ASSERT_NE(d, nullptr);
  const Window target = FindWindow(d, DefaultRootWindow(d));
  ASSERT_NE(target, 0u);
  XSetInputFocus(d, target, RevertToParent, CurrentTime);
  XSync(d, False);
  frames(0.2);
  const KeyCode left = XKeysymToKeycode(d, XK_Left);
  // Left goes down through the server, then a frame 40 ms later reads it: its stamp (negative
  // when the press never arrived). The server takes the press between `sent`, just before it
  // goes out, and `taken`, when the server has answered for it: on a busy machine that may be
  // far apart, so the stamp is checked against both, not against how long the test waited.
  const auto pressLeft = [&](double& sent, double& taken) {
    sent = MonotonicSeconds();
    XTestFakeKeyEvent(d, left, True, CurrentTime);
    XSync(d, False);
    taken = MonotonicSeconds();
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    h.engine().Frame();
    double stamp = -1;
    for (const KeyEvent& e : Input::KeyEvents())
      if (e.down && e.key == Key::LeftArrow) stamp = e.stamp;
    return stamp;
  };
  constexpr int kPresses = 8;
  for (int i = 0; i < kPresses; ++i) {
    SCOPED_TRACE(i);
    double sent = 0, taken = 0;
    const double stamp = pressLeft(sent, taken);
    ASSERT_GE(stamp, 0) << "the press never arrived";
    // The server's clock counts whole milliseconds.
    EXPECT_GE(stamp - sent, -0.0015);
    EXPECT_LE(stamp - taken, 0.0015)
        << "stamped " << (stamp - taken) * 1000 << " ms after the server had taken it ("
        << (taken - sent) * 1000 << " ms after it was sent)";
    XTestFakeKeyEvent(d, left, False, CurrentTime);
    XSync(d, False);
    frames(0.05);
  }
  EXPECT_EQ(window->stampCounts().server, 2 * kPresses);
  EXPECT_EQ(window->stampCounts().pumped, 0);

  // A server whose clock is not this machine's (one far away, say): its first time an hour off
  // is refused, and from then on every press is stamped at the pump, as before.
  SDL_SysWMmsg msg{};
  SDL_VERSION(&msg.version);
  msg.subsystem = SDL_SYSWM_X11;
  msg.msg.x11.event.type = KeyPress;
  msg.msg.x11.event.xkey.time =
      static_cast<::Time>(static_cast<uint64_t>(MonotonicSeconds() * 1000) - 3600 * 1000);
  SDL_Event wm{};
  wm.type = SDL_SYSWMEVENT;
  wm.syswm.msg = &msg;
  SDL_PushEvent(&wm);
  SDL_Event key{};
  key.type = SDL_KEYDOWN;
  key.key.keysym.scancode = SDL_SCANCODE_RIGHT;
  key.key.keysym.sym = SDLK_RIGHT;
  key.key.timestamp = SDL_GetTicks();
  SDL_PushEvent(&key);
  h.engine().Frame();
  EXPECT_EQ(window->stampCounts().server, 2 * kPresses);
  double sent = 0, taken = 0;
  const double stamp = pressLeft(sent, taken);
  ASSERT_GE(stamp, 0) << "the press never arrived";
  EXPECT_GE(stamp - taken, 0.035) << "stamped at the pump, 40 ms after the server took it";
  EXPECT_EQ(window->stampCounts().server, 2 * kPresses);
  XTestFakeKeyEvent(d, left, False, CurrentTime);
  XCloseDisplay(d);
}

// Runs this test again on an X server of its own, where its body (`child`) does the work.
void UnderXvfb(const std::string& test, void (*child)()) {
  if (std::getenv(kChildVariable)) {
    child();
    return;
  }
  const auto run = RunTestUnderXvfb("ServerStamps." + test, kChildVariable);
  if (!run) GTEST_SKIP() << "Xvfb is not installed";
  ExpectChildPassed(*run);
}

TEST(ServerStamps, KeyPressesUnderXvfbTakeTheServersTimeUnlessItsClockIsNotOurs) {
  UnderXvfb("KeyPressesUnderXvfbTakeTheServersTimeUnlessItsClockIsNotOurs", PressWhileBusy);
}

// SDL's copy of an X event, as its event watch sees it.
void PushXEvent(const XEvent& x) {
  static SDL_SysWMmsg msg;
  msg = {};
  SDL_VERSION(&msg.version);
  msg.subsystem = SDL_SYSWM_X11;
  msg.msg.x11.event = x;
  SDL_Event wm{};
  wm.type = SDL_SYSWMEVENT;
  wm.syswm.msg = &msg;
  SDL_PushEvent(&wm);
}

void TouchesFromXInput() {
  ProbeWindow probe;
  SdlBackend* window = probe.window;
  Harness& h = *probe.harness;
  h.engine().Frame();

  struct Case {
    const char* name;
    bool xFirst;         // SDL sends the finger event first, then the X event behind it
    int device, finger;  // of the X event; the finger event is device 7, finger 3
    int xType;           // XI_TouchBegin or XI_TouchEnd
    bool down;           // the finger event
    bool serverTime;     // the stamp is the X event's time, else the pump's
  };
  const Case cases[] = {
      {"a touch as SDL sends it", false, 7, 3, XI_TouchBegin, true, true},
      {"its end", false, 7, 3, XI_TouchEnd, false, true},
      {"the X event first", true, 7, 3, XI_TouchBegin, true, true},
      {"another finger's X event", false, 7, 4, XI_TouchBegin, true, false},
      {"another device's", false, 8, 3, XI_TouchBegin, true, false},
      {"an end for a begin", false, 7, 3, XI_TouchEnd, true, false},
  };
  const long before = window->stampCounts().server;
  long paired = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The touch happened 30 ms ago by the server's clock; the pump is now.
    XIDeviceEvent device{};
    device.type = GenericEvent;
    device.evtype = c.xType;
    device.sourceid = c.device;
    device.detail = c.finger;
    const double touched = MonotonicSeconds() - 0.030;
    device.time = static_cast<::Time>(static_cast<uint64_t>(touched * 1000));
    XEvent x{};
    x.xcookie.type = GenericEvent;
    x.xcookie.evtype = c.xType;
    x.xcookie.data = &device;
    SDL_Event finger{};
    finger.type = c.down ? SDL_FINGERDOWN : SDL_FINGERUP;
    finger.tfinger.touchId = 7;
    finger.tfinger.fingerId = 3;
    finger.tfinger.x = finger.tfinger.y = 0.5f;
    // SDL stamps an event as it is queued: here, where the test pushes it.
    const double pushed = MonotonicSeconds();
    if (c.xFirst) PushXEvent(x);
    SDL_PushEvent(&finger);
    if (!c.xFirst) PushXEvent(x);
    window->PollEvents(h.engine());
    std::vector<PointerEvent> pointer;
    Input::BeginFrame(pointer);
    ASSERT_EQ(pointer.size(), 1u);
    EXPECT_EQ(pointer[0].down, c.down);
    if (c.serverTime) {
      ++paired;
      EXPECT_NEAR(pointer[0].stamp, touched, 0.0015);
    } else {
      // SDL's stamp counts whole milliseconds.
      EXPECT_GE(pointer[0].stamp, pushed - 0.0015) << "stamped at the pump";
      EXPECT_LE(pointer[0].stamp, MonotonicSeconds() + 0.0015) << "stamped at the pump";
    }
    EXPECT_EQ(window->stampCounts().server - before, paired);
  }
}

TEST(ServerStamps, TouchesTakeTheTimeOfTheirXInputEvent) {
  UnderXvfb("TouchesTakeTheTimeOfTheirXInputEvent", TouchesFromXInput);
}

}  // namespace
}  // namespace arrowsong
