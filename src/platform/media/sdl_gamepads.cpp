#include "platform/media/sdl_gamepads.hpp"

#include <SDL.h>

#include "platform/core/input.hpp"
#include "platform/core/log.hpp"
#include "platform/media/sdl_backend.hpp"

namespace arrowsong {
namespace {

std::string GuidText(SDL_JoystickGUID guid) {
  char text[64];
  SDL_JoystickGetGUIDString(guid, text, sizeof text);
  return text;
}

}  // namespace

const char* SdlGamepads::ButtonName(uint8_t button) {
  switch (button) {
    case SDL_CONTROLLER_BUTTON_A: return "A";
    case SDL_CONTROLLER_BUTTON_B: return "B";
    case SDL_CONTROLLER_BUTTON_X: return "X";
    case SDL_CONTROLLER_BUTTON_Y: return "Y";
    case SDL_CONTROLLER_BUTTON_BACK: return "Back";
    case SDL_CONTROLLER_BUTTON_GUIDE: return "Guide";
    case SDL_CONTROLLER_BUTTON_START: return "Start";
    case SDL_CONTROLLER_BUTTON_LEFTSTICK: return "Left Stick";
    case SDL_CONTROLLER_BUTTON_RIGHTSTICK: return "Right Stick";
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: return "Left Shoulder";
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: return "Right Shoulder";
    case SDL_CONTROLLER_BUTTON_DPAD_UP: return "DPad Up";
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return "DPad Down";
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return "DPad Left";
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return "DPad Right";
    default: return nullptr;
  }
}

SdlGamepads::SdlGamepads() {
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
    Debug::LogWarning(std::string("gamepads are not available: ") + SDL_GetError());
    return;
  }
  started_ = true;
  // Pads already plugged in arrive as added events on the first poll.
}

SdlGamepads::~SdlGamepads() {
  for (auto& [id, c] : controllers_) SDL_GameControllerClose(c);
  for (auto& [id, j] : unmapped_) SDL_JoystickClose(j);
  if (started_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

void SdlGamepads::Open(int deviceIndex) {
  if (SDL_IsGameController(deviceIndex)) {
    SDL_GameController* c = SDL_GameControllerOpen(deviceIndex);
    if (!c) {
      Debug::LogWarning(std::string("a gamepad could not be opened: ") + SDL_GetError());
      return;
    }
    const int id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c));
    if (controllers_.count(id)) {
      SDL_GameControllerClose(c);
      return;
    }
    controllers_[id] = c;
    const char* name = SDL_GameControllerName(c);
    Input::PadConnected({id, name ? name : "gamepad", true});
    return;
  }
  SDL_Joystick* j = SDL_JoystickOpen(deviceIndex);
  if (!j) return;
  const int id = SDL_JoystickInstanceID(j);
  if (unmapped_.count(id)) {
    SDL_JoystickClose(j);
    return;
  }
  unmapped_[id] = j;
  const char* name = SDL_JoystickName(j);
  const std::string guid = GuidText(SDL_JoystickGetGUID(j));
  if (reported_.insert(guid).second)
    Debug::LogWarning(std::string("gamepad \"") + (name ? name : "?") + "\" (" + guid +
                      ") has no known mapping; its buttons can still be bound in the settings");
  Input::PadConnected({id, name ? name : "joystick", false});
}

void SdlGamepads::Close(int instanceId) {
  if (auto it = controllers_.find(instanceId); it != controllers_.end()) {
    SDL_GameControllerClose(it->second);
    controllers_.erase(it);
  } else if (auto jt = unmapped_.find(instanceId); jt != unmapped_.end()) {
    SDL_JoystickClose(jt->second);
    unmapped_.erase(jt);
  } else {
    return;
  }
  Input::PadRemoved(instanceId);
}

bool SdlGamepads::Handle(const SDL_Event& e) {
  switch (e.type) {
    case SDL_CONTROLLERDEVICEADDED:
      // A mapped pad announces itself twice (as a joystick and as a controller); one open is
      // enough.
      Open(e.cdevice.which);
      return true;
    case SDL_JOYDEVICEADDED:
      if (!SDL_IsGameController(e.jdevice.which)) Open(e.jdevice.which);
      return true;
    case SDL_CONTROLLERDEVICEREMOVED: Close(e.cdevice.which); return true;
    case SDL_JOYDEVICEREMOVED:
      if (unmapped_.count(e.jdevice.which)) Close(e.jdevice.which);
      return true;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
      const char* name = ButtonName(e.cbutton.button);
      if (name)
        Input::QueueControl(std::string(kPadPrefix) + name, e.type == SDL_CONTROLLERBUTTONDOWN,
                            SdlEventStamp(e.cbutton.timestamp));
      return true;
    }
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
      // A mapped pad's buttons come as controller events too.
      if (unmapped_.count(e.jbutton.which))
        Input::QueueControl(std::string(kJoyPrefix) + std::to_string(e.jbutton.button),
                            e.type == SDL_JOYBUTTONDOWN, SdlEventStamp(e.jbutton.timestamp));
      return true;
    case SDL_CONTROLLERAXISMOTION:
    case SDL_JOYAXISMOTION:
    case SDL_JOYHATMOTION:
    case SDL_JOYBALLMOTION:
    case SDL_CONTROLLERDEVICEREMAPPED: return true;
    default: return false;
  }
}

}  // namespace arrowsong
