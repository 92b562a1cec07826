#include "platform/media/audio_device.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <future>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/log.hpp"
#include "platform/media/audio_clip.hpp"

namespace arrowsong {
namespace {

TEST(VirtualAudioDeviceTest, FollowsTheInjectedClockFrameForFrame) {
  VirtualAudioDevice device;
  EXPECT_TRUE(device.IsVirtual());
  device.Pump(0.0);
  EXPECT_EQ(device.mixer().FramesRendered(), 0);
  device.Pump(0.5);
  EXPECT_EQ(device.mixer().FramesRendered(), 24000);
  device.Pump(1.0);
  EXPECT_EQ(device.mixer().FramesRendered(), 48000);
  EXPECT_DOUBLE_EQ(device.PlaybackClock(), 1.0);

  device.Pump(0.25);  // a clock that steps back never rewinds the audio
  EXPECT_EQ(device.mixer().FramesRendered(), 48000);
  device.Pump(1.0 + 1.0 / 3);
  EXPECT_EQ(device.mixer().FramesRendered(), 64000);
}

TEST(VirtualAudioDeviceTest, StartsItsClockAtTheFirstPump) {
  VirtualAudioDevice device;
  device.Pump(12.0);
  device.Pump(12.5);
  EXPECT_EQ(device.mixer().FramesRendered(), 24000);
}

TEST(VirtualAudioDeviceTest, AClipEndsOnTheFrameItsLengthHasElapsed) {
  // 0.5 s at 44.1 kHz under 60 frames a second: playing through frame 29, over at frame 30.
  VirtualAudioDevice device;
  device.Pump(0.0);
  const VoiceId v = device.mixer().Play(
      AudioClip::FromSamples("half", 44100, 1, std::vector<float>(22050, 0.0f)), 1.0f, false);
  for (int frame = 1; frame < 30; ++frame) {
    device.Pump(frame / 60.0);
    ASSERT_TRUE(device.mixer().IsPlaying(v)) << frame;
  }
  device.Pump(30 / 60.0);
  EXPECT_FALSE(device.mixer().IsPlaying(v));
}

TEST(OpenAudioDeviceTest, HeadlessIsVirtual) {
  Debug::ClearRecords();
  EXPECT_TRUE(OpenAudioDevice(AudioOutput::kHeadless)->IsVirtual());
  EXPECT_TRUE(Debug::Records().empty());
}

// Sets an environment variable for one scope and puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value, 1);
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(OpenAudioDeviceTest, FallsBackToTheVirtualDeviceWithOneLogLine) {
  // The dummy driver opens fine but is no clock; a driver that does not exist cannot open at all.
  for (const char* driver : {"dummy", "disk", "no_such_driver"}) {
    SCOPED_TRACE(driver);
    ScopedEnv env("SDL_AUDIODRIVER", driver);
    Debug::ClearRecords();
    const auto device = OpenAudioDevice(AudioOutput::kSoundCard);
    EXPECT_TRUE(device->IsVirtual());
    // The card opens on a thread of its own; its failure is said once it is known.
    auto* card = dynamic_cast<CardAudioDevice*>(device.get());
    ASSERT_NE(card, nullptr);
    card->WaitForCard();
    EXPECT_TRUE(device->IsVirtual());
    ASSERT_EQ(Debug::Records().size(), 1u);
    EXPECT_NE(Debug::Records()[0].text.find("audio"), std::string::npos);

    // It plays in real time on the monotonic clock, the window's input clock, whatever time the
    // engine hands it.
    const VoiceId v = device->mixer().Play(
        AudioClip::FromSamples("tick", 48000, 1, std::vector<float>(480, 0.0f)), 1.0f, false);
    EXPECT_NEAR(device->Now(), MonotonicSeconds(), 0.001);
    device->Pump(0.0);
    device->Pump(1000.0);
    EXPECT_TRUE(device->mixer().IsPlaying(v));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    device->Pump(0.0);
    EXPECT_FALSE(device->mixer().IsPlaying(v));
  }
}

// A card that pulls when the test says so, on the test's clock, and keeps what it was given.
class PulledCard final : public SoundCard {
 public:
  static constexpr int64_t kQueued = 512;
  explicit PulledCard(Mixer& mixer) : mixer_(mixer) {}
  int64_t QueuedFrames() const override { return kQueued; }
  void Start() override { started = true; }
  // One callback: the buffer's first mixed sample.
  float Pull(double stamp, int frames) {
    std::vector<float> out(2 * static_cast<size_t>(frames));
    mixer_.StampNextRender(stamp);
    mixer_.Render(out.data(), frames);
    return out[0];
  }
  bool started = false;

 private:
  Mixer& mixer_;
};

// A ramp whose every frame says which it is: frame f holds f / 2^20, exactly.
std::shared_ptr<AudioClip> Ramp(int64_t frames) {
  std::vector<float> s(static_cast<size_t>(frames));
  for (int64_t f = 0; f < frames; ++f) s[static_cast<size_t>(f)] = std::ldexp(float(f), -20);
  return AudioClip::FromSamples("ramp", AudioDevice::kOutputRate, 1, std::move(s));
}

class CardAudioDeviceTest : public ::testing::Test {
 protected:
  // An open left waiting would hold the device's end.
  void TearDown() override {
    try {
      gate_.set_value();
    } catch (const std::future_error&) {}
  }
  double now_ = 100.0;
  std::promise<void> gate_;
  PulledCard* card_ = nullptr;
  CardAudioDevice device_{[this] { return now_; },
                          [this, opened = gate_.get_future().share()](Mixer& m) {
                            opened.wait();
                            auto card = std::make_unique<PulledCard>(m);
                            card_ = card.get();
                            return card;
                          }};
};

// The card opens while a song already plays: it is heard, and a press is judged, on one clock.
// Before the card the song runs on the device's clock to the frame; at the hand-over the heard
// position neither steps back nor jumps; after it, what each buffer carries is the frame the
// clock says is heard when that buffer plays.
TEST_F(CardAudioDeviceTest, ASongStartedBeforeTheCardOpensIsHeardOnOneClock) {
  constexpr int kRate = AudioDevice::kOutputRate;
  device_.Pump(0);
  const double start = now_;
  const VoiceId v = device_.mixer().Play(Ramp(3 * kRate), 1.0f, false);
  EXPECT_TRUE(device_.IsVirtual());
  for (int frame = 1; frame <= 30; ++frame) {
    now_ = start + frame / 60.0;
    device_.Pump(0);
    EXPECT_NEAR(device_.mixer().HeardPosition(v, device_.Now()), now_ - start, 0.5 / kRate);
  }
  EXPECT_TRUE(device_.IsVirtual()) << "no card yet";

  gate_.set_value();
  now_ += 0.004;
  double last = device_.mixer().HeardPosition(v, now_);
  device_.WaitForCard();
  ASSERT_TRUE(device_.cardOpen());
  ASSERT_TRUE(card_->started);
  EXPECT_FALSE(device_.IsVirtual());
  const double handedOver = device_.mixer().HeardPosition(v, now_);
  EXPECT_NEAR(handedOver, now_ - start, 1.0 / kRate);
  // The virtual device moves to the nearest frame: within half of one of where time had put it.
  EXPECT_GE(handedOver, last - 0.5 / kRate);

  // The card's first pull comes a moment after the hand-over (the heard position holds still
  // meanwhile: nothing new is heard), then one a buffer, each as the one before it begins to play.
  constexpr double kFirstPullAfter = 0.0005;
  constexpr int kBuffer = 512;
  now_ += kFirstPullAfter;
  EXPECT_EQ(device_.mixer().HeardPosition(v, now_), handedOver);
  for (int i = 0; i < 100; ++i) {
    const float first = card_->Pull(now_, kBuffer);
    // The buffer is heard once the queue ahead of it has played: then the clock reads its frame.
    const double heardAt = now_ + static_cast<double>(PulledCard::kQueued) / kRate;
    EXPECT_NEAR(std::ldexp(first, 20), (heardAt - start - kFirstPullAfter) * kRate, 1.5)
        << "buffer " << i;
    for (double at = now_; at < now_ + 0.0106; at += 0.002) {
      const double heard = device_.mixer().HeardPosition(v, at);
      EXPECT_GE(heard, last - 1e-12) << "buffer " << i;
      EXPECT_NEAR(heard, at - start - kFirstPullAfter, 2.0 / kRate) << "buffer " << i;
      last = heard;
    }
    now_ += static_cast<double>(kBuffer) / kRate;
  }
}

TEST_F(CardAudioDeviceTest, ACardThatFailsToOpenLeavesItPlayingSilentlyWithOneLogLine) {
  Debug::ClearRecords();
  CardAudioDevice device(
      [this] { return now_; },
      [](Mixer&) -> std::unique_ptr<SoundCard> { throw std::runtime_error("no card here"); });
  device.Pump(0);
  const VoiceId v = device.mixer().Play(Ramp(4800), 1.0f, false);
  device.WaitForCard();
  EXPECT_TRUE(device.IsVirtual());
  ASSERT_EQ(Debug::Records().size(), 1u);
  EXPECT_NE(Debug::Records()[0].text.find("no card here"), std::string::npos);
  now_ += 0.05;
  device.Pump(0);
  EXPECT_TRUE(device.mixer().IsPlaying(v));
  now_ += 0.06;
  device.Pump(0);
  EXPECT_FALSE(device.mixer().IsPlaying(v)) << "its 0.1 s elapsed on the device's clock";
  EXPECT_EQ(Debug::Records().size(), 1u);
}

}  // namespace
}  // namespace arrowsong
