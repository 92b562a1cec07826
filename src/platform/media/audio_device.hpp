#pragma once
// Where the mixer's output goes. In the window an SDL audio device pulls buffers on its own thread;
// headless a virtual device advances the mixer along the engine's real clock, so clips end at the
// same moments in both.

#include <cstdint>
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
  // The clock the mixer's buffers are stamped on, now: the engine's real clock for the virtual
  // device, the monotonic clock for a sound card. Input timestamps are converted onto it.
  virtual double Now() const = 0;
  Mixer& mixer() { return mixer_; }
  const Mixer& mixer() const { return mixer_; }

 private:
  Mixer mixer_{kOutputRate};
};

class VirtualAudioDevice : public AudioDevice {
 public:
  // The device clock starts at the first Pump.
  void Pump(double realNowSeconds) override;
  double PlaybackClock() const override;
  bool IsVirtual() const override { return true; }
  double Now() const override;

 private:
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

// Headless gets the virtual device. Otherwise the SDL device, or, when none can be opened, one log
// line and the virtual device: the game runs silently rather than refusing to start.
std::unique_ptr<AudioDevice> OpenAudioDevice(bool headless);

// Seconds on the monotonic clock (the stamps of a sound card's buffers and of window input).
double MonotonicSeconds();

}  // namespace arrowsong
