#pragma once
// Driving the game by physical keys and pad buttons, as a back end reports them.

#include <string>

#include "app/harness.hpp"
#include "platform/core/input.hpp"
#include "platform/core/ui.hpp"

namespace arrowsong {

// Presses `control` for one frame and lets it go on the next.
inline void PressControl(Harness& h, const Control& control) {
  Input::QueueControl(control, true);
  h.Frames(1);
  Input::QueueControl(control, false);
  h.Frames(1);
}

// The path of the control with the focus, or "" when none has it.
inline std::string FocusedPath() {
  Button* b = Focus::Current();
  return b ? b->gameObject()->Path() : "";
}

}  // namespace arrowsong
