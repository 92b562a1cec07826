// A long Ogg track is kept encoded and decoded as it plays. What is played must be the very samples
// a whole decode gives, at the very frames, however the voice reaches them.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "../support/test_folder.hpp"
#include "content/player_songs.hpp"
#include "platform/media/audio_clip.hpp"
#include "platform/media/mixer.hpp"

namespace arrowsong {
namespace {

namespace fs = std::filesystem;

// A tone that changes pitch every few hundred frames, so a frame read from the wrong place shows.
std::shared_ptr<AudioClip> Warble(double seconds, int rate, int channels) {
  const auto frames = static_cast<int64_t>(seconds * rate);
  std::vector<float> s(static_cast<size_t>(frames * channels));
  double phase = 0;
  for (int64_t f = 0; f < frames; ++f) {
    const double hz = 220.0 + 40.0 * static_cast<double>((f / 700) % 9);
    phase += 2 * std::numbers::pi * hz / rate;
    for (int c = 0; c < channels; ++c)
      s[static_cast<size_t>(f * channels + c)] =
          static_cast<float>(0.4 * std::sin(phase + c * 0.9));
  }
  return AudioClip::FromSamples("warble", rate, channels, std::move(s));
}

std::vector<uint8_t> Bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class AudioStreamTest : public ::testing::Test {
 protected:
  // The same file twice: kept encoded, and decoded whole as the old reader did.
  struct Pair {
    std::shared_ptr<AudioClip> streamed;
    std::shared_ptr<AudioClip> decoded;
  };
  Pair Load(double seconds, int rate, int channels) {
    const fs::path file = dir_ / ("t" + std::to_string(rate) + ".ogg");
    WriteOgg(file, *Warble(seconds, rate, channels), 0.3f);
    Pair p;
    p.streamed = AudioClip::LoadFile(file);
    const std::vector<uint8_t> bytes = Bytes(file);
    p.decoded = std::make_shared<AudioClip>(AudioClip::Decode(bytes));
    return p;
  }
  void SetUp() override { dir_ = testing::FreshTestFolder("arrowsong_stream"); }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(AudioStreamTest, ALongOggIsKeptEncodedAndReadsAsItsWholeDecode) {
  const Pair p = Load(14.0, 48000, 2);
  ASSERT_TRUE(p.streamed->streamed());
  EXPECT_TRUE(p.streamed->samples.empty());
  EXPECT_EQ(p.streamed->frames(), p.decoded->frames());
  EXPECT_EQ(p.streamed->sampleRate, 48000);
  EXPECT_EQ(p.streamed->channels, 2);
  EXPECT_EQ(p.streamed->name, "t48000");
  // Float stereo of 14 s is 5.4 MB; the file is a small part of that.
  EXPECT_LT(p.streamed->StoredBytes() * 10, p.decoded->StoredBytes());

  // In order, across block edges, jumping back, and past the end.
  const int64_t n = p.decoded->frames();
  const int64_t block = ClipReader::kBlockFrames;
  for (const int64_t from : {int64_t{0}, block - 3, 5 * block + 1, n / 2, int64_t{7}, n - 100}) {
    SCOPED_TRACE(from);
    const std::vector<float> got = p.streamed->ReadFrames(from, 300);
    const std::vector<float> want = p.decoded->ReadFrames(from, 300);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], want[i]) << "sample " << i;
  }
  ClipReader reader(*p.streamed);
  for (const int64_t at : {n - 1, int64_t{0}, 3 * block, 3 * block - 1, n / 3})
    for (int c = 0; c < 2; ++c)
      EXPECT_EQ(reader.Frame(at)[c], p.decoded->samples[static_cast<size_t>(at * 2 + c)])
          << "frame " << at;
}

TEST_F(AudioStreamTest, AShortOrCutOggIsDecodedWhole) {
  const fs::path shortFile = dir_ / "short.ogg";
  WriteOgg(shortFile, *Warble(kStreamFromSeconds - 1, 48000, 1), 0.3f);
  const auto shortClip = AudioClip::LoadFile(shortFile);
  EXPECT_FALSE(shortClip->streamed());
  EXPECT_EQ(shortClip->channels, 1);

  // A file cut short does not end on its final page: the whole decode keeps what came before it.
  const fs::path longFile = dir_ / "long.ogg";
  WriteOgg(longFile, *Warble(kStreamFromSeconds + 4, 48000, 2), 0.3f);
  std::vector<uint8_t> bytes = Bytes(longFile);
  bytes.resize(bytes.size() * 3 / 4);
  const fs::path cut = dir_ / "cut.ogg";
  std::ofstream(cut, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  const auto cutClip = AudioClip::LoadFile(cut);
  EXPECT_FALSE(cutClip->streamed());
  EXPECT_GT(cutClip->frames(), 0);
}

// The mixer plays a streamed clip to the same output, frame for frame, as the same clip decoded:
// at the output's rate and resampled, one-shot to its end and looping over it, in buffers that do
// not line up with the reader's blocks.
TEST_F(AudioStreamTest, TheMixerPlaysAStreamAsItPlaysTheDecodedClip) {
  struct Case {
    int rate;
    int channels;
    bool loop;
    double speed;  // other than 1: through the time stretch
  };
  for (const Case c : {Case{48000, 2, false, 1.0}, Case{44100, 2, true, 1.0},
                       Case{32000, 1, false, 1.0}, Case{48000, 2, false, 1.5}}) {
    SCOPED_TRACE(std::to_string(c.rate) + (c.loop ? " looping" : "") + " at " +
                 std::to_string(c.speed));
    const Pair p = Load(kStreamFromSeconds + 0.5, c.rate, c.channels);
    ASSERT_TRUE(p.streamed->streamed());
    Mixer a, b;
    const VoiceId va = a.Play(p.streamed, 0.7f, c.loop, 0, false, c.speed);
    const VoiceId vb = b.Play(p.decoded, 0.7f, c.loop, 0, false, c.speed);
    constexpr int kBuffer = 997;
    std::vector<float> oa(2 * kBuffer), ob(2 * kBuffer);
    const auto seconds = static_cast<int>((kStreamFromSeconds + 2) * 48000 / kBuffer);
    for (int i = 0; i < seconds; ++i) {
      a.Render(oa.data(), kBuffer);
      b.Render(ob.data(), kBuffer);
      ASSERT_EQ(oa, ob) << "buffer " << i;
      ASSERT_EQ(a.Position(va), b.Position(vb));
      ASSERT_EQ(a.IsPlaying(va), b.IsPlaying(vb));
      // A virtual device's stretch (no sound made) moves the stream's reader too.
      if (i == 40) {
        a.Advance(12345);
        b.Advance(12345);
      }
    }
    EXPECT_EQ(a.IsPlaying(va), c.loop) << "played to its end, or round its loop";
  }
}

// A player's song plays its lead-in as silence before the track: a streamed track counts it
// rather than storing it, and is heard exactly as the decoded track with its silence stored.
TEST_F(AudioStreamTest, ALeadInBeforeAStreamIsCountedAndPlaysAsStoredSilence) {
  const Pair p = Load(kStreamFromSeconds + 1, 48000, 2);
  const auto led = WithLeadIn(p.streamed, 750);
  const auto stored = WithLeadIn(p.decoded, 750);
  ASSERT_TRUE(led->streamed());
  EXPECT_EQ(led->leadFrames, 36000);
  EXPECT_EQ(led->frames(), stored->frames());
  EXPECT_EQ(led->StoredBytes(), p.streamed->StoredBytes());
  for (const int64_t from : {int64_t{0}, int64_t{35990}, int64_t{36000} + 5000})
    EXPECT_EQ(led->ReadFrames(from, 64), stored->ReadFrames(from, 64)) << from;
  Mixer a, b;
  a.Play(led, 1.0f, false);
  b.Play(stored, 1.0f, false);
  std::vector<float> oa(2 * 4000), ob(2 * 4000);
  for (int i = 0; i < 20; ++i) {
    a.Render(oa.data(), 4000);
    b.Render(ob.data(), 4000);
    ASSERT_EQ(oa, ob) << "buffer " << i;
  }
}

}  // namespace
}  // namespace arrowsong
