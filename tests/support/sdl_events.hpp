#pragma once
// SDL events pushed into the window's queue, as the windowing system would deliver them (SDL
// stamps each one as it is pushed).

#include <SDL2/SDL.h>

namespace arrowsong::testing {

inline void PushKey(SDL_Keycode key, bool down) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.keysym.sym = key;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  SDL_PushEvent(&e);
}

// A finger on the touch screen at (x, y), each 0 to 1 from the window's top left.
inline void PushFinger(SDL_FingerID finger, float x, float y, bool down) {
  SDL_Event e{};
  e.type = down ? SDL_FINGERDOWN : SDL_FINGERUP;
  e.tfinger.fingerId = finger;
  e.tfinger.x = x;
  e.tfinger.y = y;
  SDL_PushEvent(&e);
}

}  // namespace arrowsong::testing
