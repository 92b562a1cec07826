#pragma once
// Gamepads through SDL's game controller API, for the window back end: pads come and go at any
// time (hot-plug), their buttons reach the input layer as named controls ("Pad A", "Pad DPad
// Left", "Pad Start") with the events' own timestamps. A joystick SDL has no mapping for is
// reported once and still sends its raw buttons ("Joy 3"), so they can be bound.

#include <cstdint>
#include <map>
#include <set>
#include <string>

union SDL_Event;
struct _SDL_GameController;
struct _SDL_Joystick;

namespace arrowsong {

class SdlGamepads {
 public:
  // Starts SDL's game controller subsystem; without it (no such support) pads are simply absent.
  SdlGamepads();
  ~SdlGamepads();
  SdlGamepads(const SdlGamepads&) = delete;
  SdlGamepads& operator=(const SdlGamepads&) = delete;

  // Handles a pad's event; false for any other event.
  bool Handle(const SDL_Event& e);

  // The name a player reads on SDL's game controller button `button` ("A", "DPad Left"), or
  // nullptr for a button the game does not name. Its controls are "Pad " and this name.
  static const char* ButtonName(uint8_t button);

 private:
  void Open(int deviceIndex);
  void Close(int instanceId);

  bool started_ = false;
  std::map<int, _SDL_GameController*> controllers_;  // by joystick instance id
  std::map<int, _SDL_Joystick*> unmapped_;
  std::set<std::string> reported_;  // pads without a mapping, by GUID: reported once each
};

}  // namespace arrowsong
