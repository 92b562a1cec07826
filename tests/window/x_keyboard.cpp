/*
 * Sends arrow-key events to an X server over a connection of its own, apart from SDL's. The
 * display pointer is the one piece of state: it stays null unless the connection and the XTest
 * query both succeed, and the other methods do nothing on null. Call Focus before Arrow, since the
 * server delivers keys to the focused window.
 */
#include "x_keyboard.hpp"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace arrowsong::testing {

struct XKeyboard::Impl {
  Display* display = nullptr;
};

XKeyboard::XKeyboard() : impl_(std::make_unique<Impl>()) {
  impl_->display = XOpenDisplay(nullptr);
  int event = 0, error = 0, major = 0, minor = 0;
  if (impl_->display && !XTestQueryExtension(impl_->display, &event, &error, &major, &minor)) {
    XCloseDisplay(impl_->display);
    impl_->display = nullptr;
  }
}

XKeyboard::~XKeyboard() {
  if (impl_->display) XCloseDisplay(impl_->display);
}

bool XKeyboard::ok() const { return impl_->display != nullptr; }

bool XKeyboard::Focus(SDL_Window* window) {
  if (!ok() || !window) return false;
  SDL_SysWMinfo info;
  // SDL reads this version to learn the struct's layout, so it must be filled in before the query.
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  XSetInputFocus(impl_->display, info.info.x11.window, RevertToParent, CurrentTime);
  XSync(impl_->display, False);
  return true;
}

void XKeyboard::Arrow(int lane, bool down) {
  static constexpr KeySym kArrows[] = {XK_Left, XK_Down, XK_Up, XK_Right};
  if (!ok() || lane < 0 || lane > 3) return;
  // XTest takes hardware keycodes, so the keysym is looked up in the server's current keymap.
  XTestFakeKeyEvent(impl_->display, XKeysymToKeycode(impl_->display, kArrows[lane]),
                    down ? True : False, 0);
  XSync(impl_->display, False);
}

}  // namespace arrowsong::testing
