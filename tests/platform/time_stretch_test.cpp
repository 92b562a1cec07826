// A voice at another speed through the mixer's real render: the pitch is kept, the heard position
// says where in the clip the sound is, and speed 1 is mixed as if there were no stretch at all.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "platform/media/audio_clip.hpp"
#include "platform/media/mixer.hpp"
#include "platform/media/time_stretch.hpp"

namespace arrowsong {
namespace {

constexpr int kOut = 48000;

// Silence up to `onset` seconds, then a `hz` tone to the end.
std::shared_ptr<const AudioClip> ToneFrom(double onset, double seconds, double hz, int rate = kOut,
                                          int channels = 2) {
  std::vector<float> s;
  const auto frames = static_cast<int64_t>(seconds * rate);
  for (int64_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / rate;
    const float v =
        t < onset ? 0.0f : 0.4f * static_cast<float>(std::sin(2 * std::numbers::pi * hz * t));
    for (int c = 0; c < channels; ++c) s.push_back(v);
  }
  return AudioClip::FromSamples("tone", rate, channels, std::move(s));
}

// Renders in buffers of `block` frames; the left side.
std::vector<float> RenderLeft(Mixer& m, int64_t frames, int block = 480) {
  std::vector<float> left, buf(2 * static_cast<size_t>(block));
  while (static_cast<int64_t>(left.size()) < frames) {
    m.Render(buf.data(), block);
    for (int i = 0; i < block; ++i) left.push_back(buf[2 * i]);
  }
  left.resize(static_cast<size_t>(frames));
  return left;
}

// Frequency from the upward zero crossings between two output frames.
double FrequencyOf(const std::vector<float>& x, size_t from, size_t to) {
  std::vector<double> crossings;
  for (size_t i = from; i + 1 < to; ++i)
    if (x[i] <= 0 && x[i + 1] > 0) crossings.push_back(i + x[i] / (x[i] - x[i + 1]));
  if (crossings.size() < 2) return 0;
  return (crossings.size() - 1) / ((crossings.back() - crossings.front()) / kOut);
}

// The first frame from which the sound stays above a quarter of the tone's level for 5 ms.
int64_t OnsetOf(const std::vector<float>& x) {
  int64_t run = 0;
  for (size_t i = 0; i < x.size(); ++i) {
    double peak = 0;
    for (size_t j = i; j < std::min(x.size(), i + 48); ++j)
      peak = std::max(peak, double(std::abs(x[j])));
    run = peak > 0.1 ? run + 1 : 0;
    if (run == 240) return static_cast<int64_t>(i) - 239;
  }
  return -1;
}

TEST(TimeStretchTest, SpeedOneIsTheClipSampleForSample) {
  // Stereo noise under the limiter's level, at the output rate: what the mixer writes must be
  // the clip itself, bit for bit, with or without the speed said.
  std::vector<float> s;
  uint32_t x = 12345;
  for (int i = 0; i < 2 * 9000; ++i) {
    x = x * 1664525u + 1013904223u;
    s.push_back(static_cast<float>(static_cast<int32_t>(x)) / 4.0e9f);
  }
  auto clip = AudioClip::FromSamples("noise", kOut, 2, s);
  for (bool said : {false, true}) {
    SCOPED_TRACE(said);
    Mixer m(kOut);
    if (said)
      m.Play(clip, 1.0f, false, 1, false, 1.0);
    else
      m.Play(clip, 1.0f, false, 1);
    std::vector<float> out(2 * 9000);
    for (int at = 0; at < 9000; at += 500) m.Render(out.data() + 2 * at, 500);
    for (size_t i = 0; i < s.size(); ++i) ASSERT_EQ(out[i], s[i]) << i;
  }
}

TEST(TimeStretchTest, TheHeardPositionIsWhereTheSoundIsAndThePitchIsKept) {
  // A tone that starts 0.6 s into the clip is heard 0.6 / speed seconds into the output, the moment
  // the voice's heard position reads 0.6; its pitch stays 440 Hz; the voice ends after its length
  // over the speed. Clips at the output rate and at 44.1 kHz mono, through the same stretch.
  for (int clipRate : {kOut, 44100}) {
    for (double speed : {0.5, 0.75, 1.0, 1.5, 2.0}) {
      SCOPED_TRACE(std::to_string(clipRate) + " Hz at " + std::to_string(speed));
      const double length = 2.0;
      Mixer m(kOut);
      const VoiceId v = m.Play(ToneFrom(0.6, length, 440, clipRate, clipRate == kOut ? 2 : 1), 1.0f,
                               false, 1, false, speed);
      const auto frames = static_cast<int64_t>(length / speed * kOut);
      std::vector<float> left;
      // Where the heard position crosses 0.6 s, read at the start of each buffer as the song
      // clock does (a virtual device: heard the moment it is rendered).
      int64_t crossing = -1;
      for (int64_t at = 0; at < frames + 4800; at += 480) {
        m.StampNextRender(static_cast<double>(at) / kOut);
        if (crossing < 0 && m.HeardPosition(v, static_cast<double>(at) / kOut) >= 0.6)
          crossing = at;
        const std::vector<float> part = RenderLeft(m, 480);
        left.insert(left.end(), part.begin(), part.end());
        if (at + 480 < frames) EXPECT_TRUE(m.IsPlaying(v)) << at;
      }
      EXPECT_FALSE(m.IsPlaying(v));
      ASSERT_GE(crossing, 0);
      const int64_t onset = OnsetOf(left);
      const double expected = 0.6 / speed * kOut;
      // The stretch blurs an onset by a few ms (up to 8 ms ahead at half speed); a clock out by
      // the stretcher's start delay (27 ms) or by the speed itself would be far outside this.
      EXPECT_NEAR(static_cast<double>(onset), expected, 0.010 * kOut);
      EXPECT_NEAR(static_cast<double>(crossing), expected, 480.0 + 1);
      const auto mid = static_cast<size_t>((0.6 / speed + 0.2) * kOut);
      EXPECT_NEAR(FrequencyOf(left, mid, mid + kOut / 2), 440.0, 1.0);
    }
  }
}

TEST(TimeStretchTest, AnAdvanceLeavesTheStretchToPickUpWhereTheVoiceIs) {
  // Advanced without sound (a virtual device), then rendered: the tone starts where the voice's
  // position says, not where the stretcher last was.
  Mixer m(kOut);
  m.Play(ToneFrom(1.0, 3.0, 440), 1.0f, false, 1, false, 2.0);
  m.Advance(kOut / 4);  // 0.5 s of the clip
  const std::vector<float> left = RenderLeft(m, kOut);
  EXPECT_NEAR(static_cast<double>(OnsetOf(left)), 0.25 * kOut, 0.008 * kOut);
}

TEST(TimeStretchTest, SpeedsOutsideTheStretchRangeAreRefused) {
  Mixer m(kOut);
  auto clip = ToneFrom(0, 0.1, 440);
  for (double speed : {0.0, -1.0, 0.2, 4.5, std::nan("")})
    EXPECT_THROW(m.Play(clip, 1.0f, false, 1, false, speed), std::invalid_argument) << speed;
  EXPECT_THROW(TimeStretch(kOut, 3, kOut, 1.5), std::invalid_argument);
}

}  // namespace
}  // namespace arrowsong
