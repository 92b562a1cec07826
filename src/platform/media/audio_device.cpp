#include "platform/media/audio_device.hpp"

#ifndef __EMSCRIPTEN__
#include <SDL.h>
#endif

#include <chrono>
#include <cmath>
#include <cstdlib>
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

void VirtualPace::Pump(Mixer& mixer, double nowSeconds) {
  if (!std::isfinite(nowSeconds)) return;
  if (!start_) start_ = nowSeconds;
  const auto target =
      static_cast<int64_t>(std::llround((nowSeconds - *start_) * AudioDevice::kOutputRate));
  // A clock that steps back leaves the device where it is; it catches up once time passes again.
  if (target <= advanced_) return;
  mixer.StampNextRender(nowSeconds);
  mixer.Advance(target - advanced_);
  advanced_ = target;
}

void VirtualAudioDevice::Pump(double engineNowSeconds) {
  pace_.Pump(mixer(), clock_ ? clock_() : engineNowSeconds);
}

double VirtualAudioDevice::Now() const { return clock_ ? clock_() : Time::realtimeSinceStartup; }

double VirtualAudioDevice::PlaybackClock() const {
  return static_cast<double>(mixer().FramesRendered()) / kOutputRate;
}

CardAudioDevice::CardAudioDevice(std::function<double()> clock, SoundCardOpener open)
    : clock_(std::move(clock)) {
  opening_ =
      std::async(std::launch::async, [open = std::move(open), &m = mixer()] { return open(m); });
}

// The card goes before the mixer it pulls from; an open still running is waited for.
CardAudioDevice::~CardAudioDevice() {
  if (opening_.valid()) opening_.wait();
  card_.reset();
}

void CardAudioDevice::WaitForCard() {
  if (opening_.valid()) opening_.wait();
  Settle();
}

void CardAudioDevice::Settle() {
  if (!opening_.valid() || opening_.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
    return;
  std::unique_ptr<SoundCard> card;
  try {
    card = opening_.get();
  } catch (const std::exception& e) {
    Debug::LogWarning(std::string("audio: ") + e.what() + "; playing silently on a virtual clock");
    return;
  }
  if (!card) return;
  // Up to now, then the hand-over. What the mixer renders next is heard a queue later, so the
  // voices skip that queue's worth first: the heard position goes on from where the virtual
  // device left it, never back, and the card's first buffer carries it from there.
  pace_.Pump(mixer(), clock_());
  const int64_t queued = card->QueuedFrames();
  mixer().SetQueuedFrames(queued);
  mixer().Advance(queued);
  card_ = std::move(card);
  card_->Start();
}

void CardAudioDevice::Pump(double) {
  if (card_) return;
  Settle();
  if (!card_) pace_.Pump(mixer(), clock_());
}

double CardAudioDevice::PlaybackClock() const {
  return static_cast<double>(mixer().FramesRendered()) / kOutputRate;
}

#ifndef __EMSCRIPTEN__
namespace {

// The SDL output. Opened on the card's own thread: the driver named by SDL_AUDIODRIVER as it
// was when the device was made, so a later change of the variable cannot reach this open.
class SdlSoundCard final : public SoundCard {
 public:
  static constexpr int kBufferFrames = 512;

  SdlSoundCard(Mixer& mixer, const std::string& driver) {
    if (SDL_AudioInit(driver.empty() ? nullptr : driver.c_str()) != 0)
      throw std::runtime_error(std::string("SDL audio could not start: ") + SDL_GetError());
    const char* current = SDL_GetCurrentAudioDriver();
    const std::string_view name = current ? current : "";
    // The dummy driver's callback runs fast of the wall clock and the disk driver writes a file:
    // neither is a sound card.
    if (name.empty() || name == "dummy" || name == "disk") {
      SDL_AudioQuit();
      throw std::runtime_error("SDL picked the '" + std::string(name) +
                               "' audio driver, which is no sound device");
    }
    SDL_AudioSpec want{};
    want.freq = AudioDevice::kOutputRate;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = kBufferFrames;
    want.callback = RenderCallback;
    want.userdata = &mixer;
    SDL_AudioSpec have{};
    // No changes allowed: SDL converts to whatever the hardware wants, so the mixer always sees
    // this exact format. The device opens paused: it pulls once Start says so.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) {
      const std::string error = SDL_GetError();
      SDL_AudioQuit();
      throw std::runtime_error("no audio output could be opened on the '" + std::string(name) +
                               "' driver: " + error);
    }
    // What SDL holds between our callback and the card: the clock takes it off what was rendered.
    queued_ = have.samples;
  }
  ~SdlSoundCard() override {
    SDL_CloseAudioDevice(device_);  // waits for a running callback, so the mixer outlives it
    SDL_AudioQuit();
  }
  int64_t QueuedFrames() const override { return queued_; }
  void Start() override { SDL_PauseAudioDevice(device_, 0); }

 private:
  SDL_AudioDeviceID device_ = 0;
  int64_t queued_ = 0;
};

}  // namespace

std::unique_ptr<AudioDevice> OpenAudioDevice(AudioOutput output) {
  if (output == AudioOutput::kHeadless) return std::make_unique<VirtualAudioDevice>();
  // The window's input is stamped on the monotonic clock, so its silent device runs on it too.
  auto silent = [] { return std::make_unique<VirtualAudioDevice>(MonotonicSeconds); };
  if (output == AudioOutput::kSilentWindow) return silent();
  const char* env = std::getenv("SDL_AUDIODRIVER");
  return std::make_unique<CardAudioDevice>(MonotonicSeconds,
                                           [driver = std::string(env ? env : "")](Mixer& mixer) {
                                             // The open's thread is not one of SDL's: what SDL
                                             // keeps per thread (its error text) is let go here,
                                             // once the outcome is taken.
                                             struct ThreadState {
                                               ~ThreadState() { SDL_TLSCleanup(); }
                                             } state;
                                             return std::make_unique<SdlSoundCard>(mixer, driver);
                                           });
}

#endif

}  // namespace arrowsong
