#pragma once
// Where the mixer's output goes. In the window an SDL audio device pulls buffers on its own thread;
// otherwise a virtual device advances the mixer, so clips end at the same moments in both.
//
// Each device owns the clock its buffers are stamped on (Now), and input stamps must be on that
// same clock, or a press is judged against the wrong moment of the song. A sound card and a
// window's silent device run on the monotonic clock, on which the window stamps its input; a
// headless device runs on the engine's virtual clock, on which automation stamps its presses.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "platform/media/mixer.hpp"

namespace arrowsong {

class AudioDevice {
 public:
  static constexpr int kOutputRate = 48000;

  AudioDevice();
  virtual ~AudioDevice();
  AudioDevice(const AudioDevice&) = delete;
  AudioDevice& operator=(const AudioDevice&) = delete;

  // Called once per frame by the engine with its real (unscaled) clock.
  virtual void Pump(double realNowSeconds) = 0;
  // Seconds of audio the device has played since it started.
  virtual double PlaybackClock() const = 0;
  virtual bool IsVirtual() const = 0;
  // The clock the mixer's buffers are stamped on, now: the monotonic clock for a sound card and
  // for a window's silent device, the engine's real clock for a headless one. Input stamps are on
  // it too.
  virtual double Now() const = 0;
  Mixer& mixer() { return mixer_; }
  const Mixer& mixer() const { return mixer_; }

 private:
  Mixer mixer_{kOutputRate};
};

class VirtualAudioDevice : public AudioDevice {
 public:
  // On the engine's real clock: Pump is handed it and Now is the frame's reading of it.
  VirtualAudioDevice();
  // On a clock of its own (seconds): Pump and Now read it, whatever time the engine hands in.
  explicit VirtualAudioDevice(std::function<double()> clock);
  // The device clock starts at the first Pump.
  void Pump(double realNowSeconds) override;
  double PlaybackClock() const override;
  bool IsVirtual() const override { return true; }
  double Now() const override;

 private:
  std::function<double()> clock_;  // empty: the engine's real clock
  std::optional<double> start_;
  int64_t advanced_ = 0;
};

class SdlAudioDevice : public AudioDevice {
 public:
  static constexpr int kBufferFrames = 512;

  // Opens the default output. Throws std::runtime_error when there is no usable device, including
  // SDL's dummy and disk drivers, which keep no real time.
  SdlAudioDevice();
  ~SdlAudioDevice() override;
  void Pump(double realNowSeconds) override;
  double PlaybackClock() const override;
  bool IsVirtual() const override { return false; }
  double Now() const override;

 private:
  uint32_t device_ = 0;
};

enum class AudioOutput {
  kHeadless,      // the virtual device on the engine's virtual clock
  kSilentWindow,  // a window without sound (--no-sound): the virtual device on the monotonic clock
  kSoundCard,     // a window with sound: the SDL device
};
// The device for `output`. When no sound card can be opened: one log line and the silent window's
// device, so the game runs silently rather than refusing to start.
std::unique_ptr<AudioDevice> OpenAudioDevice(AudioOutput output);

// Seconds on the monotonic clock (the stamps of a sound card's buffers and of window input).
double MonotonicSeconds();

}  // namespace arrowsong
