#pragma once
// Real key events through the X server (its XTest extension), for tests of a window on an X
// display. Kept apart so Xlib's macros stay out of the tests' own headers.

#include <memory>

struct SDL_Window;

namespace arrowsong::testing {

class XKeyboard {
 public:
  // Connects to $DISPLAY; ok() is false when there is no server or it lacks XTest.
  XKeyboard();
  ~XKeyboard();
  XKeyboard(const XKeyboard&) = delete;
  XKeyboard& operator=(const XKeyboard&) = delete;
  bool ok() const;
  // Gives the window the keyboard focus (no window manager does it on a bare server).
  bool Focus(SDL_Window* window);
  // Presses or lets go of a lane's arrow key (0 left .. 3 right) and waits until the server has
  // delivered it.
  void Arrow(int lane, bool down);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace arrowsong::testing
