#include "platform/media/audio_device.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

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

}  // namespace
}  // namespace arrowsong
