// The browser build's Ogg reader (stb_vorbis) on the songs the generator wrote with libvorbis:
// the same channels, rate and length as the desktop reads, a cut file keeps its first part with
// the truncation reported, and what is not Ogg is refused with a reason.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <vector>

#include "platform/media/audio_clip.hpp"
#include "platform/media/ogg.hpp"

namespace arrowsong {
namespace {

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const std::string kSong = std::string(ARROWSONG_WEB_ASSETS) + "/Songs/PaperComet/Inst.ogg";

TEST(WebOgg, DecodesAGeneratedSongWhole) {
  const auto bytes = ReadBytes(kSong);
  ASSERT_TRUE(LooksLikeOgg(bytes)) << kSong;
  bool truncated = true;
  const AudioClip clip = DecodeOgg(bytes, &truncated);
  EXPECT_FALSE(truncated);
  EXPECT_EQ(clip.channels, 2);
  EXPECT_GT(clip.sampleRate, 0);
  // The generator renders this song 61.8 s long.
  EXPECT_NEAR(clip.length(), 61.8, 0.01);
  float peak = 0;
  for (float s : clip.samples) peak = std::max(peak, std::abs(s));
  EXPECT_GT(peak, 0.05f);
  EXPECT_LE(peak, 1.5f);
}

// A song is kept encoded in the browser too, and reads as its whole decode: in order, across the
// reader's blocks, and after jumps back and forth.
TEST(WebOgg, AStreamedSongReadsAsItsWholeDecode) {
  auto bytes = std::make_shared<const std::vector<uint8_t>>(ReadBytes(kSong));
  const AudioClip whole = DecodeOgg(*bytes);
  const std::optional<AudioClip> streamed = StreamOgg(bytes, kStreamFromSeconds);
  ASSERT_TRUE(streamed);
  EXPECT_TRUE(streamed->samples.empty());
  EXPECT_EQ(streamed->frames(), whole.frames());
  EXPECT_EQ(streamed->StoredBytes(), bytes->size());
  const int64_t n = whole.frames();
  for (const int64_t from : {int64_t{0}, ClipReader::kBlockFrames - 5, n / 2, int64_t{9}, n - 50})
    EXPECT_EQ(streamed->ReadFrames(from, 200), whole.ReadFrames(from, 200)) << from;
  EXPECT_FALSE(StreamOgg(bytes, 1e6)) << "shorter than asked: decoded whole";
}

TEST(WebOgg, ACutFileKeepsItsFirstPartAndSaysSo) {
  auto bytes = ReadBytes(kSong);
  bytes.resize(bytes.size() / 2);
  bool truncated = false;
  const AudioClip clip = DecodeOgg(bytes, &truncated);
  EXPECT_TRUE(truncated);
  EXPECT_GT(clip.length(), 10.0);
  EXPECT_LT(clip.length(), 55.0);
}

TEST(WebOgg, RefusesWhatIsNotVorbis) {
  const std::vector<uint8_t> junk = {'O', 'g', 'g', 'S', 0, 1, 2, 3, 4, 5, 6, 7};
  EXPECT_THROW(DecodeOgg(junk), std::runtime_error);
  EXPECT_FALSE(LooksLikeOgg(std::vector<uint8_t>{'R', 'I', 'F', 'F'}));
}

}  // namespace
}  // namespace arrowsong
