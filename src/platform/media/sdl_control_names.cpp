// The desktop's control names: SDL's own key names, and the pad buttons as SdlGamepads reports
// them.

#include <SDL.h>

#include <vector>

#include "platform/core/control_names.hpp"
#include "platform/media/sdl_gamepads.hpp"

namespace arrowsong {

std::optional<Control> BackEndKeyName(std::string_view name) {
  // SDL reads a name without regard to case and takes any single character as the key that types
  // it; what it gives back is the name its key events carry.
  const std::string text(name);
  const SDL_Keycode key = SDL_GetKeyFromName(text.c_str());
  if (key == SDLK_UNKNOWN) return std::nullopt;
  const char* spelled = SDL_GetKeyName(key);
  if (!spelled || !*spelled) return std::nullopt;
  return std::string(spelled);
}

std::span<const std::string_view> BackEndPadButtons() {
  static const std::vector<std::string_view> buttons = [] {
    std::vector<std::string_view> named;
    for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; ++b)
      if (const char* name = SdlGamepads::ButtonName(static_cast<uint8_t>(b)))
        named.push_back(name);
    return named;
  }();
  return buttons;
}

}  // namespace arrowsong
