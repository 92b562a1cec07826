// The MP3 reader: a tone encoded here with LAME reads back at its rate, length and pitch; what is
// not MPEG audio is refused.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "../support/mp3_tone.hpp"
#include "../support/song_folders.hpp"
#include "platform/media/audio_clip.hpp"
#include "platform/media/mp3.hpp"

namespace arrowsong {
namespace {

// Crossings of zero going up, per second, over the middle of the clip (away from the codec's
// edges).
double Pitch(const AudioClip& c) {
  const int64_t from = c.frames() / 4, to = 3 * c.frames() / 4;
  int ups = 0;
  for (int64_t i = from + 1; i < to; ++i)
    if (c.samples[(i - 1) * c.channels] < 0 && c.samples[i * c.channels] >= 0) ++ups;
  return ups / (static_cast<double>(to - from) / c.sampleRate);
}

TEST(Mp3, AToneReadsBackAtItsRateLengthAndPitch) {
  struct Case {
    int rate, channels;
  };
  for (const Case& c : {Case{44100, 2}, Case{22050, 1}}) {
    SCOPED_TRACE(std::to_string(c.rate) + " Hz, " + std::to_string(c.channels) + " channels");
    const auto bytes = testing::EncodeTone(c.rate, c.channels, 1.0, 441);
    ASSERT_TRUE(LooksLikeMp3(bytes));
    const AudioClip clip = DecodeMp3(bytes);
    EXPECT_EQ(clip.sampleRate, c.rate);
    EXPECT_EQ(clip.channels, c.channels);
    // The encoder pads with up to a few frames of its own.
    EXPECT_GE(clip.length(), 0.99);
    EXPECT_LE(clip.length(), 1.12);
    EXPECT_NEAR(Pitch(clip), 441, 10);
  }
}

TEST(Mp3, LoadFileKnowsMp3ByItsBytesAndRefusesWhatIsNotAudio) {
  testing::TempFolder tmp;
  const auto bytes = testing::EncodeTone(44100, 2, 0.5, 300);
  const auto mp3 = tmp.path() / "named-wrongly.ogg";
  testing::WriteText(mp3, std::string(bytes.begin(), bytes.end()));
  const auto clip = AudioClip::LoadFile(mp3);
  EXPECT_EQ(clip->sampleRate, 44100);
  EXPECT_NEAR(clip->length(), 0.5, 0.1);

  const std::string id3Only = std::string("ID3\x04\x00\x00\x00\x00\x00\x00", 10) + "nothing";
  EXPECT_THROW(DecodeMp3(std::vector<uint8_t>(id3Only.begin(), id3Only.end())), std::runtime_error);
  // A cut file keeps what it has.
  const std::vector<uint8_t> half(bytes.begin(), bytes.begin() + bytes.size() / 2);
  EXPECT_GT(DecodeMp3(half).length(), 0.1);
  EXPECT_FALSE(LooksLikeMp3(std::vector<uint8_t>{'R', 'I', 'F', 'F'}));
}

}  // namespace
}  // namespace arrowsong
