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

}  // namespace arrowsong::testing
