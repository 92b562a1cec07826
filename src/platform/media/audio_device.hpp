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
#include <future>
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

// Moves a mixer on at the pace of a clock, as a device with no card does: what the clock has moved
// on since its first reading, to the frame.
class VirtualPace {
 public:
  void Pump(Mixer& mixer, double nowSeconds);

 private:
  std::optional<double> start_;
  int64_t advanced_ = 0;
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
  VirtualPace pace_;
};

// An output the mixer's buffers go to once it is open: it pulls them on a thread of its own.
class SoundCard {
 public:
  virtual ~SoundCard() = default;
  // What the card holds between a buffer rendered and its being heard, in frames.
  virtual int64_t QueuedFrames() const = 0;
  // Starts the pulls into the mixer the card was opened for.
  virtual void Start() = 0;
};
// Opens a card for `mixer` with its pulls not yet started; throws std::runtime_error when no usable
// one opens. Runs on a thread of its own.
using SoundCardOpener = std::function<std::unique_ptr<SoundCard>(Mixer& mixer)>;

// A sound card that opens while the game starts: probing the drivers takes a tenth of a second
// or more (longest on a machine with no card at all), and no frame waits for it. Until the card
// is open the device plays as a virtual one on `clock`, so a song that starts early runs on time;
// the first Pump after it opens hands the mixer to the card, on the same clock, without a step in
// any heard position. When no card opens: one log line, and it plays on silently.
class CardAudioDevice : public AudioDevice {
 public:
  CardAudioDevice(std::function<double()> clock, SoundCardOpener open);
  ~CardAudioDevice() override;
  void Pump(double realNowSeconds) override;
  double PlaybackClock() const override;
  // Virtual until the card has taken over.
  bool IsVirtual() const override { return card_ == nullptr; }
  double Now() const override { return clock_(); }
  // Waits for the open to settle and takes its outcome, as the next Pump would.
  void WaitForCard();
  bool cardOpen() const { return card_ != nullptr; }

 private:
  void Settle();

  std::function<double()> clock_;
  VirtualPace pace_;
  std::future<std::unique_ptr<SoundCard>> opening_;
  std::unique_ptr<SoundCard> card_;
};

enum class AudioOutput {
  kHeadless,      // the virtual device on the engine's virtual clock
  kSilentWindow,  // a window without sound (--no-sound): the virtual device on the monotonic clock
  kSoundCard,     // a window with sound: the SDL device
};
// The device for `output`. A sound card opens on a thread of its own (see CardAudioDevice); when
// none can be opened: one log line and it plays on as the silent window's device does, so the
// game runs silently rather than refusing to start.
std::unique_ptr<AudioDevice> OpenAudioDevice(AudioOutput output);

// Seconds on the monotonic clock (the stamps of a sound card's buffers and of window input).
double MonotonicSeconds();

}  // namespace arrowsong
