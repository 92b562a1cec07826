#include "platform/media/audio_device.hpp"

#ifndef __EMSCRIPTEN__
#include <SDL.h>
#endif

#include <chrono>
#include <cmath>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "platform/core/log.hpp"
#include "platform/core/time.hpp"

namespace arrowsong {
// The browser build has its own device (platform/web/); SDL's audio is the desktop's.
#ifndef __EMSCRIPTEN__
namespace {

void RenderCallback(void* userdata, Uint8* stream, int len) {
  auto* mixer = static_cast<Mixer*>(userdata);
  mixer->StampNextRender(MonotonicSeconds());
  mixer->Render(reinterpret_cast<float*>(stream), len / static_cast<int>(2 * sizeof(float)));
}

}  // namespace
#endif

double MonotonicSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

AudioDevice::AudioDevice() = default;
AudioDevice::~AudioDevice() = default;

VirtualAudioDevice::VirtualAudioDevice() = default;
VirtualAudioDevice::VirtualAudioDevice(std::function<double()> clock) : clock_(std::move(clock)) {}

void VirtualAudioDevice::Pump(double engineNowSeconds) {
  const double realNowSeconds = clock_ ? clock_() : engineNowSeconds;
  if (!std::isfinite(realNowSeconds)) return;
  if (!start_) start_ = realNowSeconds;
  const auto target = static_cast<int64_t>(std::llround((realNowSeconds - *start_) * kOutputRate));
  // A clock that steps back leaves the device where it is; it catches up once time passes again.
  if (target <= advanced_) return;
  mixer().StampNextRender(realNowSeconds);
  mixer().Advance(target - advanced_);
  advanced_ = target;
}

double VirtualAudioDevice::Now() const { return clock_ ? clock_() : Time::realtimeSinceStartup; }

double VirtualAudioDevice::PlaybackClock() const {
  return static_cast<double>(mixer().FramesRendered()) / kOutputRate;
}

#ifndef __EMSCRIPTEN__
SdlAudioDevice::SdlAudioDevice() {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
    throw std::runtime_error(std::string("SDL audio could not start: ") + SDL_GetError());
  const char* driver = SDL_GetCurrentAudioDriver();
  const std::string_view name = driver ? driver : "";
  // The dummy driver's callback runs fast of the wall clock and the disk driver writes a file:
  // neither is a sound card.
  if (name.empty() || name == "dummy" || name == "disk") {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    throw std::runtime_error("SDL picked the '" + std::string(name) +
                             "' audio driver, which is no sound device");
  }
  SDL_AudioSpec want{};
  want.freq = kOutputRate;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = kBufferFrames;
  want.callback = RenderCallback;
  want.userdata = &mixer();
  SDL_AudioSpec have{};
  // No changes allowed: SDL converts to whatever the hardware wants, so the mixer always sees this
  // exact format.
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device_ == 0) {
    const std::string error = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    throw std::runtime_error("no audio output could be opened on the '" + std::string(name) +
                             "' driver: " + error);
  }
  // What SDL holds between our callback and the card: the clock takes it off what was rendered.
  mixer().SetQueuedFrames(have.samples);
  SDL_PauseAudioDevice(device_, 0);
}

double SdlAudioDevice::Now() const { return MonotonicSeconds(); }

SdlAudioDevice::~SdlAudioDevice() {
  SDL_CloseAudioDevice(device_);  // waits for a running callback, so the mixer outlives it
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlAudioDevice::Pump(double) {}

double SdlAudioDevice::PlaybackClock() const {
  return static_cast<double>(mixer().FramesRendered()) / kOutputRate;
}

std::unique_ptr<AudioDevice> OpenAudioDevice(AudioOutput output) {
  if (output == AudioOutput::kHeadless) return std::make_unique<VirtualAudioDevice>();
  // The window's input is stamped on the monotonic clock, so its silent device runs on it too.
  auto silent = [] { return std::make_unique<VirtualAudioDevice>(MonotonicSeconds); };
  if (output == AudioOutput::kSilentWindow) return silent();
  try {
    return std::make_unique<SdlAudioDevice>();
  } catch (const std::runtime_error& e) {
    Debug::LogWarning(std::string("audio: ") + e.what() + "; playing silently on a virtual clock");
    return silent();
  }
}

#endif

}  // namespace arrowsong
