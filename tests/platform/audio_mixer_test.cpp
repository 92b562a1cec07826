#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "platform/media/audio_clip.hpp"
#include "platform/media/mixer.hpp"

namespace arrowsong {
namespace {

constexpr int kRate = 48000;

std::shared_ptr<const AudioClip> Constant(int rate, int channels, int64_t frames, float left,
                                          float right = 0.0f) {
  std::vector<float> s;
  for (int64_t i = 0; i < frames; ++i) {
    s.push_back(left);
    if (channels == 2) s.push_back(right);
  }
  return AudioClip::FromSamples("constant", rate, channels, std::move(s));
}

// Mono ramp: frame i holds i / 1024, so every output sample names the clip frame it came from.
std::shared_ptr<const AudioClip> Ramp(int rate, int64_t frames) {
  std::vector<float> s;
  for (int64_t i = 0; i < frames; ++i) s.push_back(static_cast<float>(i) / 1024.0f);
  return AudioClip::FromSamples("ramp", rate, 1, std::move(s));
}

std::vector<float> Render(Mixer& m, int frames) {
  std::vector<float> out(2 * static_cast<size_t>(frames), 99.0f);
  m.Render(out.data(), frames);
  return out;
}

TEST(MixerTest, SumsVoicesWithTheirVolumes) {
  Mixer m(kRate);
  m.Play(Constant(kRate, 2, 64, 0.25f, -0.5f), 1.0f, false);
  const VoiceId quiet = m.Play(Constant(kRate, 1, 64, 0.5f), 0.5f, false);
  std::vector<float> out = Render(m, 16);
  for (int i = 0; i < 16; ++i) {
    EXPECT_FLOAT_EQ(out[2 * i], 0.5f) << i;        // 0.25 + 0.5 * 0.5
    EXPECT_FLOAT_EQ(out[2 * i + 1], -0.25f) << i;  // mono reaches both sides
  }

  m.SetVolume(quiet, 0.0f);
  out = Render(m, 4);
  EXPECT_FLOAT_EQ(out[0], 0.25f);
}

// A seek moves a voice to the clip frame nearest the time asked, at the clip's own rate: the next
// buffer plays from there and positions read from there; a one-shot that ran out plays again, and
// one sent past its end is over at once.
TEST(MixerTest, SeekPlaysOnFromTheFrameAskedAndRevivesAnEndedVoice) {
  Mixer m(kRate);
  // Short enough to stay under the limiter, which would turn the ramp's top down.
  const VoiceId v = m.Play(Ramp(kRate, 800), 1.0f, false);
  Render(m, 100);
  m.Seek(v, 500.0 / kRate);
  EXPECT_DOUBLE_EQ(m.Position(v), 500.0 / kRate);
  EXPECT_DOUBLE_EQ(m.HeardPosition(v, 0), 500.0 / kRate);
  std::vector<float> out = Render(m, 4);
  EXPECT_FLOAT_EQ(out[0], 500 / 1024.0f);
  EXPECT_FLOAT_EQ(out[6], 503 / 1024.0f);
  m.Seek(v, 0.0);  // backwards too
  EXPECT_FLOAT_EQ(Render(m, 1)[0], 0.0f);

  Render(m, 2000);
  ASSERT_FALSE(m.IsPlaying(v));
  m.Seek(v, 10.0 / kRate);
  EXPECT_TRUE(m.IsPlaying(v));
  EXPECT_FLOAT_EQ(Render(m, 1)[0], 10 / 1024.0f);
  m.Seek(v, 99.0);
  EXPECT_FALSE(m.IsPlaying(v));
  EXPECT_DOUBLE_EQ(m.Position(v), 800.0 / kRate);

  // A clip at half the output rate: 10 ms in is its frame 240, whatever the output's rate.
  const VoiceId slow = m.Play(Ramp(kRate / 2, 900), 1.0f, false);
  m.Seek(slow, 0.01);
  EXPECT_DOUBLE_EQ(m.Position(slow), 0.01);
  EXPECT_FLOAT_EQ(Render(m, 1)[0], 240 / 1024.0f);
}

// Anything under -1 dBFS passes bit for bit; a louder sum is turned down, both sides by the same
// gain, never past the limit, and comes back once the loud voice has gone.
TEST(MixerTest, LimiterHoldsLoudSumsUnderTheLimitAndLetsGoAfterwards) {
  Mixer m(kRate);
  const float limit = Mixer::kLimitLevel;
  EXPECT_NEAR(20.0 * std::log10(limit), -1.0, 1e-4);
  m.Play(Constant(kRate, 2, kRate * 4, 0.3f, -0.15f), 1.0f, false);
  std::vector<float> out = Render(m, 64);
  EXPECT_EQ(out[0], 0.3f);
  EXPECT_EQ(out[1], -0.15f);

  // Two sines that sum to 1.6 at their crests, in 256-frame buffers as a device would ask.
  std::vector<float> sine;
  for (int i = 0; i < kRate; ++i) sine.push_back(0.65f * std::sin(i * 2.0f * 3.14159265f / 96));
  const VoiceId loud = m.Play(AudioClip::FromSamples("sine", kRate, 1, sine), 1.0f, false);
  float peak = 0.0f;
  for (int b = 0; b < kRate / 256; ++b) {
    out = Render(m, 256);
    for (int i = 0; i < 256; ++i) {
      peak = std::max({peak, std::abs(out[2 * i]), std::abs(out[2 * i + 1])});
      ASSERT_LE(std::abs(out[2 * i]), limit) << "block " << b << " frame " << i;
      ASSERT_LE(std::abs(out[2 * i + 1]), limit) << "block " << b << " frame " << i;
    }
  }
  EXPECT_GT(peak, 0.85f) << "limited, not silenced";
  // Held down, the waveform keeps its shape: a constant stretch of the input keeps its ratio.
  m.Stop(loud);
  out = Render(m, 16);
  EXPECT_LT(out[0], 0.3f);
  EXPECT_NEAR(out[1] / out[0], -0.5f, 1e-5);
  for (int b = 0; b < kRate / 256; ++b) out = Render(m, 256);
  EXPECT_NEAR(out[0], 0.3f, 1e-4) << "back to its level within a second";
}

TEST(MixerTest, GroupVolumesScaleTheirOwnVoicesLiveWhilePositionsRunOn) {
  Mixer m(kRate);
  constexpr int kEffects = 0, kMusic = 1;
  const VoiceId music = m.Play(Constant(kRate, 1, 4800, 0.5f), 1.0f, true, kMusic);
  m.Play(Constant(kRate, 1, 4800, 0.25f), 1.0f, true, kEffects);
  m.SetGroupVolume(kMusic, 0.4f);
  std::vector<float> out = Render(m, 8);
  EXPECT_FLOAT_EQ(out[0], 0.25f + 0.5f * 0.4f);
  // A playing voice follows a change at the next buffer; its position is untouched.
  const double before = m.Position(music);
  m.SetGroupVolume(kEffects, 0.0f);
  m.SetGroupVolume(kMusic, 1.0f);
  out = Render(m, 8);
  EXPECT_FLOAT_EQ(out[0], 0.5f);
  EXPECT_GT(m.Position(music), before);
  EXPECT_FLOAT_EQ(m.GroupVolume(kEffects), 0.0f);
  // Out-of-range groups and volumes are ignored or clamped, never out of bounds.
  m.SetGroupVolume(7, 0.5f);
  m.SetGroupVolume(kMusic, 3.0f);
  EXPECT_FLOAT_EQ(m.GroupVolume(kMusic), 1.0f);
  EXPECT_EQ(m.GroupVolume(7), 0.0f);
  m.Play(Constant(kRate, 1, 4800, 0.1f), 1.0f, false, 9);  // an unknown group plays as effects
  out = Render(m, 4);
  EXPECT_FLOAT_EQ(out[0], 0.5f);
}

TEST(MixerTest, VolumesOutsideTheUnitRangeAreClamped) {
  Mixer m(kRate);
  const VoiceId v = m.Play(Constant(kRate, 1, 64, 0.5f), 4.0f, false);
  EXPECT_FLOAT_EQ(Render(m, 1)[0], 0.5f);
  m.SetVolume(v, -1.0f);
  EXPECT_EQ(Render(m, 1)[0], 0.0f);
  m.SetVolume(v, NAN);
  EXPECT_EQ(Render(m, 1)[0], 0.0f);
  m.SetListenerVolume(7.0f);
  EXPECT_EQ(m.ListenerVolume(), 1.0f);
}

TEST(MixerTest, ListenerVolumeZeroIsDigitalSilenceWhilePlaybackRunsOn) {
  Mixer m(kRate);
  const VoiceId v = m.Play(Constant(kRate, 2, 1000, 0.7f, -0.7f), 1.0f, false);
  m.SetListenerVolume(0.0f);
  for (float s : Render(m, 600)) ASSERT_EQ(s, 0.0f);
  EXPECT_DOUBLE_EQ(m.Position(v), 600.0 / kRate);
  EXPECT_TRUE(m.IsPlaying(v));

  m.SetListenerVolume(0.5f);
  EXPECT_FLOAT_EQ(Render(m, 1)[0], 0.35f);
  m.SetListenerVolume(0.0f);
  Render(m, 399);
  EXPECT_FALSE(m.IsPlaying(v));  // a muted track still ends on time
}

TEST(MixerTest, PauseHoldsPositionsWhileTheDeviceClockRuns) {
  Mixer m(kRate);
  const VoiceId v = m.Play(Ramp(kRate, 2000), 1.0f, false);
  Render(m, 100);
  m.SetPaused(true);
  EXPECT_TRUE(m.Paused());
  for (float s : Render(m, 500)) ASSERT_EQ(s, 0.0f);
  m.Advance(5000);
  EXPECT_DOUBLE_EQ(m.Position(v), 100.0 / kRate);
  EXPECT_TRUE(m.IsPlaying(v));
  EXPECT_EQ(m.FramesRendered(), 5600);

  m.SetPaused(false);
  EXPECT_FLOAT_EQ(Render(m, 1)[0], 100.0f / 1024.0f);  // resumes on the frame it stopped at
  EXPECT_DOUBLE_EQ(m.Position(v), 101.0 / kRate);
}

// A one-shot ends on the first output frame at or past its length: ceil(frames * 48000 / rate).
struct EndCase {
  int clipRate;
  int64_t clipFrames;
  int64_t endFrame;
};

class MixerEndTest : public ::testing::TestWithParam<EndCase> {};

TEST_P(MixerEndTest, IsPlayingTurnsFalseExactlyWhenTheLengthHasElapsed) {
  const EndCase c = GetParam();
  const auto clip = Constant(c.clipRate, 2, c.clipFrames, 0.1f, 0.1f);
  for (const bool rendering : {false, true}) {
    SCOPED_TRACE(rendering ? "Render" : "Advance");
    Mixer m(kRate);
    const VoiceId v = m.Play(clip, 1.0f, false);
    std::vector<float> buffer(2 * 4096);
    // Uneven chunks, so no buffer boundary lines up with the end by luck.
    int64_t done = 0;
    int64_t chunk = 1;
    while (done < c.endFrame - 1) {
      const int64_t n = std::min({chunk, c.endFrame - 1 - done, int64_t{4096}});
      if (rendering) {
        m.Render(buffer.data(), static_cast<int>(n));
      } else {
        m.Advance(n);
      }
      done += n;
      chunk = chunk * 3 + 1;
      ASSERT_TRUE(m.IsPlaying(v)) << "ended early at output frame " << done;
    }
    EXPECT_DOUBLE_EQ(m.Position(v), static_cast<double>(done) / kRate);
    if (rendering) {
      m.Render(buffer.data(), 1);
    } else {
      m.Advance(1);
    }
    EXPECT_FALSE(m.IsPlaying(v));
    EXPECT_DOUBLE_EQ(m.Position(v), clip->length());
  }
}

INSTANTIATE_TEST_SUITE_P(Rates, MixerEndTest,
                         ::testing::Values(EndCase{48000, 1000, 1000}, EndCase{44100, 44100, 48000},
                                           EndCase{44100, 1, 2}, EndCase{22050, 7, 16},
                                           EndCase{96000, 3, 2}, EndCase{32000, 16001, 24002}),
                         [](const ::testing::TestParamInfo<EndCase>& info) {
                           return std::to_string(info.param.clipRate) + "Hz_" +
                                  std::to_string(info.param.clipFrames) + "frames";
                         });

TEST(MixerTest, OneShotStopsSoundingAtItsEndWithinABuffer) {
  Mixer m(kRate);
  const VoiceId v = m.Play(Constant(kRate, 1, 10, 0.5f), 1.0f, false);
  const std::vector<float> out = Render(m, 16);
  EXPECT_FLOAT_EQ(out[2 * 9], 0.5f);
  EXPECT_EQ(out[2 * 10], 0.0f);
  EXPECT_FALSE(m.IsPlaying(v));
}

TEST(MixerTest, LoopingWrapsToTheFirstFrame) {
  Mixer m(kRate);
  const VoiceId v = m.Play(Ramp(kRate, 100), 1.0f, true);
  const std::vector<float> out = Render(m, 250);
  for (int i = 0; i < 250; ++i) ASSERT_EQ(out[2 * i], static_cast<float>(i % 100) / 1024.0f) << i;
  EXPECT_TRUE(m.IsPlaying(v));
  EXPECT_DOUBLE_EQ(m.Position(v), 50.0 / kRate);

  m.Advance(100 * 1000 + 30);  // long jumps wrap exactly too
  EXPECT_DOUBLE_EQ(m.Position(v), 80.0 / kRate);

  m.SetLoop(v, false);  // finishes the current pass, then ends
  m.Advance(19);
  EXPECT_TRUE(m.IsPlaying(v));
  m.Advance(1);
  EXPECT_FALSE(m.IsPlaying(v));
}

TEST(MixerTest, ResamplesOtherRatesByInterpolating) {
  Mixer m(kRate);
  const VoiceId v = m.Play(Ramp(kRate / 2, 8), 1.0f, true);
  const std::vector<float> out = Render(m, 20);
  for (int i = 0; i < 14; ++i) ASSERT_FLOAT_EQ(out[2 * i], i * 0.5f / 1024.0f) << i;
  // Between the last frame and the loop's first.
  EXPECT_FLOAT_EQ(out[2 * 15], 3.5f / 1024.0f);
  EXPECT_FLOAT_EQ(out[2 * 16], 0.0f);
  EXPECT_DOUBLE_EQ(m.Position(v), 2.0 / (kRate / 2));
}

TEST(MixerTest, StopSilencesAndForgetsAVoice) {
  Mixer m(kRate);
  const VoiceId a = m.Play(Constant(kRate, 1, 100, 0.5f), 1.0f, true);
  const VoiceId b = m.Play(Constant(kRate, 1, 100, 0.25f), 1.0f, true);
  EXPECT_NE(a, b);
  Render(m, 10);
  m.Stop(a);
  EXPECT_FALSE(m.IsPlaying(a));
  EXPECT_EQ(m.Position(a), 0.0);
  EXPECT_FLOAT_EQ(Render(m, 1)[0], 0.25f);
  m.Stop(a);  // twice, and unknown ids, are harmless
  m.Stop(0);
  m.Stop(12345);
  m.StopAll();
  EXPECT_FALSE(m.IsPlaying(b));
  EXPECT_EQ(Render(m, 1)[0], 0.0f);
}

TEST(MixerTest, NullAndEmptyClipsNeverPlay) {
  Mixer m(kRate);
  EXPECT_EQ(m.Play(nullptr, 1.0f, false), 0u);
  EXPECT_FALSE(m.IsPlaying(0));
  const VoiceId empty = m.Play(AudioClip::FromSamples("empty", kRate, 2, {}), 1.0f, true);
  EXPECT_NE(empty, 0u);
  EXPECT_FALSE(m.IsPlaying(empty));
  m.Advance(100);
  EXPECT_EQ(Render(m, 4)[0], 0.0f);
}

TEST(MixerTest, EndedVoicesAreForgottenOnlyAfterManyNewerOnesEnd) {
  Mixer m(kRate);
  const auto blip = Constant(kRate, 1, 1, 0.1f);
  const VoiceId first = m.Play(blip, 1.0f, false);
  m.Advance(1);
  EXPECT_DOUBLE_EQ(m.Position(first), 1.0 / kRate);  // still answers after its end
  for (int i = 0; i < 1000; ++i) {
    m.Play(blip, 1.0f, false);
    m.Advance(1);
  }
  EXPECT_FALSE(m.IsPlaying(first));
  EXPECT_EQ(m.Position(first), 0.0);
}

TEST(MixerTest, MainThreadCallsRaceTheAudioThreadSafely) {
  Mixer m(kRate);
  std::atomic<bool> done{false};
  std::thread audio([&] {
    std::vector<float> buffer(2 * 256);
    while (!done) {
      m.Render(buffer.data(), 256);
      std::this_thread::sleep_for(std::chrono::microseconds(50));  // a device leaves gaps too
    }
  });
  std::vector<VoiceId> ids;
  for (int i = 0; i < 2000; ++i) {
    // Each clip is owned by the mixer alone, so a free on the wrong thread would show under ASan.
    ids.push_back(m.Play(Constant(kRate, 2, 64 + i % 300, 0.01f, 0.01f), 1.0f, i % 3 == 0));
    if (i % 5 == 0) m.Stop(ids[static_cast<size_t>(i) / 2]);
    if (i % 7 == 0) m.SetPaused(i % 2 == 0);
    (void)m.IsPlaying(ids.back());
    (void)m.Position(ids.back());
    if (i % 500 == 0) m.StopAll();
  }
  // A fast build can finish the calls before the audio thread's first buffer: let it render one.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (m.FramesRendered() == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  done = true;
  audio.join();
  EXPECT_GT(m.FramesRendered(), 0);
}

// The playback clock the song follows: what the listener hears of a voice at a stamped moment.
TEST(MixerTest, AVirtualDeviceIsHeardExactlyAsAdvancedAndCarriedOnBetweenPumps) {
  Mixer m(kRate);
  const VoiceId v = m.Play(Constant(kRate, 1, kRate * 2, 0.1f), 1.0f, false);
  m.StampNextRender(10.0);
  m.Advance(kRate / 2);
  EXPECT_DOUBLE_EQ(m.HeardPosition(v, 10.0), 0.5);
  // Between pumps it runs on at one second a second, and a moment before the stamp reads earlier.
  EXPECT_DOUBLE_EQ(m.HeardPosition(v, 10.25), 0.75);
  EXPECT_NEAR(m.HeardPosition(v, 9.9), 0.4, 1e-12);
  // Paused: it holds still however long.
  m.SetPaused(true);
  m.StampNextRender(20.0);
  m.Advance(kRate * 5);
  EXPECT_DOUBLE_EQ(m.HeardPosition(v, 20.0), 0.5);
  EXPECT_DOUBLE_EQ(m.HeardPosition(v, 23.0), 0.5);
  m.SetPaused(false);
  m.StampNextRender(21.0);
  m.Advance(kRate);
  EXPECT_DOUBLE_EQ(m.HeardPosition(v, 21.0), 1.5);
  // A one-shot stops at its end.
  EXPECT_DOUBLE_EQ(m.HeardPosition(v, 30.0), 2.0);
  EXPECT_DOUBLE_EQ(m.HeardPosition(0, 21.0), 0.0);
}

TEST(MixerTest, ASoundCardIsHeardAfterWhatIsQueuedAndNeverPastItsLatestBuffer) {
  Mixer m(kRate);
  constexpr int kBuffer = 480;  // 10 ms
  m.SetQueuedFrames(kBuffer);
  const VoiceId v = m.Play(Constant(kRate, 1, kRate * 2, 0.1f), 1.0f, false);
  const double lag = 2.0 * kBuffer / kRate;  // the buffer in hand and the one queued before it
  EXPECT_LE(m.HeardPosition(v, 5.0), -static_cast<double>(kBuffer) / kRate)
      << "not started before a buffer carries it";
  double last = -1;
  for (int callback = 0; callback < 20; ++callback) {
    const double stamp = 5.0 + callback * 0.010;
    m.StampNextRender(stamp);
    Render(m, kBuffer);
    // Right at the callback: everything rendered so far, less the two buffers still ahead of the
    // ear; between callbacks it runs on, but only through the buffer in hand.
    const double rendered = (callback + 1) * 0.010;
    EXPECT_NEAR(m.HeardPosition(v, stamp), rendered - lag, 1e-12);
    EXPECT_NEAR(m.HeardPosition(v, stamp + 0.004), rendered - lag + 0.004, 1e-12);
    EXPECT_NEAR(m.HeardPosition(v, stamp + 0.5), rendered - lag + 0.010, 1e-12) << "stalled";
    for (double at = stamp; at < stamp + 0.010; at += 0.001) {
      const double heard = m.HeardPosition(v, at);
      EXPECT_GE(heard, last - 1e-12);
      last = heard;
    }
  }
}

// A song ends when its last frame is heard; on a sound card that is after the buffers queued
// behind it have played, and the heard position must get there, not stay a queue short of it.
TEST(MixerTest, ASoundCardHearsAOneShotToItsEndOnceItsQueueHasPlayed) {
  Mixer m(kRate);
  constexpr int kBuffer = 480;  // 10 ms
  m.SetQueuedFrames(kBuffer);
  // 55 ms: it ends halfway through the sixth buffer.
  const VoiceId v = m.Play(Constant(kRate, 1, kRate * 55 / 1000, 0.1f), 1.0f, false);
  const double length = 0.055;
  const double lag = 2.0 * kBuffer / kRate;
  double last = -1;
  for (int callback = 0; callback < 12; ++callback) {
    const double stamp = 5.0 + callback * 0.010;
    m.StampNextRender(stamp);
    Render(m, kBuffer);
    const double rendered = (callback + 1) * 0.010;
    for (double at = stamp; at < stamp + 0.010; at += 0.001) {
      const double heard = m.HeardPosition(v, at);
      // The clip goes on being heard at one second a second right through its end.
      EXPECT_NEAR(heard, std::min(length, rendered - lag + (at - stamp)), 1e-9)
          << "callback " << callback << ", " << at - stamp << " s after it";
      EXPECT_GE(heard, last - 1e-12);
      last = heard;
    }
  }
  EXPECT_FALSE(m.IsPlaying(v));
  EXPECT_DOUBLE_EQ(m.HeardPosition(v, 6.0), length);
  // A pause after the end holds the end.
  m.SetPaused(true);
  EXPECT_DOUBLE_EQ(m.HeardPosition(v, 7.0), length);
}

}  // namespace
}  // namespace arrowsong
