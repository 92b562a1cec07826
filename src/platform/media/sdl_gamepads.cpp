#include "platform/media/sdl_gamepads.hpp"

#include <SDL.h>

#include <pthread.h>
#include <sched.h>

#include <chrono>

#include "platform/core/input.hpp"
#include "platform/core/log.hpp"
#include "platform/media/audio_device.hpp"
#include "platform/media/sdl_backend.hpp"

namespace arrowsong {
namespace {

// Button events made and never handled (their pad went away first) are dropped past this many.
constexpr size_t kMaxMade = 256;

bool IsButtonEvent(uint32_t type) {
  return type == SDL_CONTROLLERBUTTONDOWN || type == SDL_CONTROLLERBUTTONUP ||
         type == SDL_JOYBUTTONDOWN || type == SDL_JOYBUTTONUP;
}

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
  SDL_AddEventWatch(&SdlGamepads::Watch, this);
  reader_ = std::thread([this] { ReadPads(); });
}

// Called by SDL on the thread that makes the event (the pad reader's, or the main one's when it
// pumps), just before the event is queued.
int SdlGamepads::Watch(void* self, SDL_Event* e) {
  if (!IsButtonEvent(e->type)) return 0;
  auto* pads = static_cast<SdlGamepads*>(self);
  const Made made{e->type, e->common.timestamp, e->cbutton.which, e->cbutton.button,
                  MonotonicSeconds()};
  std::lock_guard<std::mutex> lock(pads->madeLock_);
  if (pads->made_.size() >= kMaxMade) pads->made_.pop_front();
  pads->made_.push_back(made);
  return 0;
}

double SdlGamepads::StampOf(const SDL_Event& e) {
  {
    std::lock_guard<std::mutex> lock(madeLock_);
    for (auto it = made_.begin(); it != made_.end(); ++it)
      if (it->type == e.type && it->ticks == e.common.timestamp && it->which == e.cbutton.which &&
          it->button == e.cbutton.button) {
        const double at = it->at;
        made_.erase(it);
        return at;
      }
  }
  return SdlEventStamp(e.common.timestamp);
}

// Asked, not required. A thread of ordinary priority that wakes every millisecond waits behind
// a busy renderer's threads until the scheduler's next tick (4 ms on many kernels), so the reader
// asks to run first, as sound threads do: it sleeps but for a few microseconds a read, and the
// kernel caps what such threads may take. Where that is not allowed, a raised nice value is the
// next best.
void SdlGamepads::RaisePriority() {
  sched_param param{};
  param.sched_priority = sched_get_priority_min(SCHED_FIFO);
  const int refused = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
  if (refused == 0) {
    Debug::Log("input: the pad reader runs ahead of ordinary threads");
    return;
  }
  if (SDL_SetThreadPriority(SDL_THREAD_PRIORITY_HIGH) == 0) {
    Debug::Log("input: the pad reader runs at a raised priority");
    return;
  }
  Debug::Log(std::string("input: the pad reader keeps its usual priority: ") + SDL_GetError());
}

void SdlGamepads::ReadPads() {
  RaisePriority();
  using Clock = std::chrono::steady_clock;
  const auto period =
      std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(kReadSeconds));
  auto next = Clock::now();
  while (!stop_.load(std::memory_order_relaxed)) {
    {
      std::lock_guard<std::mutex> hold(reading_);
      // SDL's own lock keeps a pad from being opened or closed under the update.
      SDL_LockJoysticks();
      SDL_JoystickUpdate();
      SDL_UnlockJoysticks();
    }
    reads_.fetch_add(1, std::memory_order_relaxed);
    next += period;
    const auto now = Clock::now();
    // After a stall (the machine busy elsewhere) the reads go on from now, not in a burst.
    if (next < now) next = now;
    std::this_thread::sleep_until(next);
  }
}

SdlGamepads::~SdlGamepads() {
  stop_ = true;
  if (reader_.joinable()) reader_.join();
  if (started_) SDL_DelEventWatch(&SdlGamepads::Watch, this);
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
    // Opening a controller again gives back the same SDL object with a higher reference count, so
    // this close drops just the extra reference and the stored pointer stays valid.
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
  // insert reports true only for a GUID not seen before, so replugging the stick logs nothing
  // more, yet it is still announced to Input below.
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
    // An id in neither map, such as a second removal of the same pad, stops here, so Input is not
    // told twice.
    return;
  }
  Input::PadRemoved(instanceId);
}

bool SdlGamepads::CanRumble() const {
  for (const auto& [id, c] : controllers_)
    if (SDL_GameControllerHasRumble(c)) return true;
  return false;
}

void SdlGamepads::Rumble(int ms) {
  // Both motors at a quarter: a tick, not a shake.
  constexpr uint16_t kStrength = 0x4000;
  for (const auto& [id, c] : controllers_)
    if (SDL_GameControllerHasRumble(c))
      SDL_GameControllerRumble(c, kStrength, kStrength, static_cast<uint32_t>(ms));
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
                            StampOf(e));
      return true;
    }
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
      // A mapped pad's buttons come as controller events too.
      if (unmapped_.count(e.jbutton.which))
        Input::QueueControl(std::string(kJoyPrefix) + std::to_string(e.jbutton.button),
                            e.type == SDL_JOYBUTTONDOWN, StampOf(e));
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
