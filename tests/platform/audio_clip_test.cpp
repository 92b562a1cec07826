/*
 * Checks loading and writing of audio clips by putting small files into a temporary folder,
 * loading them and comparing the samples. WAV input is mostly assembled byte by byte with the
 * helpers below, while Ogg input comes from an encoder and is then cut where damage is wanted.
 * Samples are floats from -1 to 1, interleaved by channel. Bad files must raise a
 * std::runtime_error whose text tells the reason, and a decode that is asked to stop raises an
 * error type of its own.
 */
#include "platform/media/audio_clip.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "../support/song_folders.hpp"
#include "platform/core/log.hpp"

namespace arrowsong {
namespace {

namespace fs = std::filesystem;

// Gives each test a folder of its own. The name joins a random number and the test's name, so test
// processes running at the same time do not write over each other's files.
class AudioClipTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::temp_directory_path() /
           ("arrowsong_audio_" + std::to_string(std::random_device{}()) + "_" + info->name());
    // Clears whatever an earlier run may have left under the same name, so the test starts with an
    // empty folder.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path File(const std::string& name, const std::string& bytes) const {
    const fs::path p = dir_ / name;
    // Binary mode keeps newline bytes unchanged on Windows. The temporary stream closes at the end
    // of the statement, so the file is complete before its path is returned; an existing file of
    // that name is replaced.
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }

  static std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  fs::path dir_;
};

// Gives the lowest bytes of v, least significant first, as WAV stores its numbers: Le(0x4000, 2)
// is 00 40. Higher bytes are dropped, and bytes may be at most 4, since a longer shift is
// undefined for 32 bits.
std::string Le(uint32_t v, int bytes) {
  std::string s;
  for (int i = 0; i < bytes; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  return s;
}

// A WAV written by hand, so the reader is checked against the format rather than our own writer.
std::string Wav(uint16_t tag, int channels, uint32_t rate, int bits, const std::string& data,
                const std::string& extraChunks = "") {
  // After tag, channels and rate come the bytes per second and the bytes per frame: 16-bit stereo
  // at 44100 Hz has 4 bytes a frame and 176400 a second.
  std::string fmt = Le(tag, 2) + Le(static_cast<uint32_t>(channels), 2) + Le(rate, 4) +
                    Le(rate * static_cast<uint32_t>(channels * bits / 8), 4) +
                    Le(static_cast<uint32_t>(channels * bits / 8), 2) +
                    Le(static_cast<uint32_t>(bits), 2);
  if (tag == 0xFFFE) {  // PCM sub-format GUID
    // The extensible form adds 24 bytes. The real encoding, 1 for PCM, sits in the first two bytes
    // of the GUID, where a reader has to look for it. The explicit length of 14 keeps the zero
    // bytes, at which a plain literal would end.
    fmt += Le(22, 2) + Le(static_cast<uint32_t>(bits), 2) + Le(3, 4) + Le(1, 2) +
           std::string("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
  }
  // No padding is added here, so extraChunks must bring its own headers and pad bytes.
  const std::string body = "WAVE" + std::string("fmt ") + Le(static_cast<uint32_t>(fmt.size()), 4) +
                           fmt + extraChunks + "data" + Le(static_cast<uint32_t>(data.size()), 4) +
                           data;
  return "RIFF" + Le(static_cast<uint32_t>(body.size()), 4) + body;
}

std::string FloatBytes(float f) {
  uint32_t raw;
  // Copies the bit pattern; a cast would convert the value instead. Going through Le then fixes
  // the byte order whatever the machine.
  std::memcpy(&raw, &f, 4);
  return Le(raw, 4);
}

TEST_F(AudioClipTest, WriteWavRoundTripsToSixteenBitPrecision) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> level(-32768, 32767);
  for (const int channels : {1, 2}) {
    std::vector<float> samples;
    // Whole steps of 1/32768 fit a float exactly, which is why the comparison below can ask for
    // equality. The fixed seed repeats the same samples in each run.
    for (int i = 0; i < 999 * channels; ++i) samples.push_back(level(rng) / 32768.0f);
    // Makes sure the lowest level is covered, whatever the random numbers give.
    samples[0] = -1.0f;
    const auto clip = AudioClip::FromSamples("tone", 22050, channels, samples);
    const fs::path p = dir_ / ("tone" + std::to_string(channels) + ".wav");
    WriteWav(p, *clip);

    const auto back = AudioClip::LoadFile(p);
    EXPECT_EQ(back->channels, channels);
    EXPECT_EQ(back->sampleRate, 22050);
    EXPECT_EQ(back->frames(), 999);
    EXPECT_EQ(back->samples, samples);  // values on the 16-bit grid come back exactly
    EXPECT_NEAR(back->length(), 999.0 / 22050, 1e-12);
  }

  // Off-grid values land within half a step; out-of-range ones are clipped, not wrapped.
  const auto rough = AudioClip::FromSamples("rough", 48000, 1, {0.123456f, 1.5f, -3.0f, 1.0f});
  WriteWav(dir_ / "rough.wav", *rough);
  const auto back = AudioClip::LoadFile(dir_ / "rough.wav");
  EXPECT_NEAR(back->samples[0], 0.123456f, 0.5f / 32768);
  // The top 16-bit level is 32767, so 1.0 and 1.5 both come back as 32767/32768, while -3.0 stops
  // at -1.0, which does exist.
  EXPECT_FLOAT_EQ(back->samples[1], 32767 / 32768.0f);
  EXPECT_FLOAT_EQ(back->samples[2], -1.0f);
  EXPECT_FLOAT_EQ(back->samples[3], 32767 / 32768.0f);
}

// One WAV layout: data holds the raw sample bytes and expected the floats they decode to,
// interleaved by channel.
struct WavFormatCase {
  const char* name;
  uint16_t tag;
  int channels;
  int bits;
  std::string data;
  std::vector<float> expected;
};

TEST_F(AudioClipTest, DecodesEveryPcmAndFloatLayout) {
  // 8-bit samples are unsigned with 0x80 as silence, so 0x40 gives (64 - 128) / 128 = -0.5. Wider
  // ones are signed: 0xFFFF is -1 and gives -1/32768. Infinity and NaN become silence, so they
  // cannot spread through later mixing.
  const std::vector<WavFormatCase> cases = {
      {"u8", 1, 1, 8, std::string("\x00\x80\xFF\x40", 4), {-1.0f, 0.0f, 127 / 128.0f, -0.5f}},
      {"s16 stereo",
       1,
       2,
       16,
       Le(0x8000, 2) + Le(0x4000, 2) + Le(0xFFFF, 2) + Le(0x7FFF, 2),
       {-1.0f, 0.5f, -1 / 32768.0f, 32767 / 32768.0f}},
      {"s24",
       1,
       1,
       24,
       Le(0x800000, 3) + Le(0x400000, 3) + Le(0xFFFFFF, 3),
       {-1.0f, 0.5f, -1 / 8388608.0f}},
      {"s32", 1, 1, 32, Le(0x80000000u, 4) + Le(0x40000000u, 4), {-1.0f, 0.5f}},
      {"f32 stereo", 3, 2, 32, FloatBytes(0.25f) + FloatBytes(-0.75f), {0.25f, -0.75f}},
      {"f32 non-finite", 3, 1, 32, FloatBytes(INFINITY) + FloatBytes(NAN), {0.0f, 0.0f}},
      {"extensible s16", 0xFFFE, 1, 16, Le(0x2000, 2), {0.25f}},
  };
  for (const WavFormatCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto clip =
        AudioClip::LoadFile(File("f.wav", Wav(c.tag, c.channels, 11025, c.bits, c.data)));
    EXPECT_EQ(clip->channels, c.channels);
    EXPECT_EQ(clip->sampleRate, 11025);
    ASSERT_EQ(clip->samples.size(), c.expected.size());
    for (size_t i = 0; i < c.expected.size(); ++i)
      EXPECT_FLOAT_EQ(clip->samples[i], c.expected[i]) << i;
  }
}

TEST_F(AudioClipTest, SkipsUnknownChunksIncludingOddSizedOnes) {
  // A 3-byte LIST chunk is followed by a pad byte before the next chunk.
  const std::string list = "LIST" + Le(3, 4) + std::string("abc\0", 4);
  const auto clip = AudioClip::LoadFile(File("list.wav", Wav(1, 1, 8000, 16, Le(0x4000, 2), list)));
  ASSERT_EQ(clip->samples.size(), 1u);
  EXPECT_FLOAT_EQ(clip->samples[0], 0.5f);
  // The clip is named after its file, without the extension.
  EXPECT_EQ(clip->name, "list");
}

TEST_F(AudioClipTest, OggRoundTripKeepsTheExactLengthAndTheWaveform) {
  struct Case {
    int rate;
    int channels;
    int64_t frames;
  };
  // Odd lengths and a clip of only 100 frames show that the length comes back exactly, not rounded
  // up to whole coded blocks.
  for (const Case c : {Case{44100, 2, 44137}, Case{22050, 1, 3001}, Case{48000, 2, 100}}) {
    SCOPED_TRACE(std::to_string(c.rate) + " Hz, " + std::to_string(c.channels) + " ch, " +
                 std::to_string(c.frames) + " frames");
    std::vector<float> samples;
    for (int64_t i = 0; i < c.frames; ++i)
      for (int ch = 0; ch < c.channels; ++ch)
        samples.push_back(0.5f *
                          static_cast<float>(std::sin(2 * std::numbers::pi * (440.0 + 220 * ch) *
                                                      static_cast<double>(i) / c.rate)));
    const auto clip = AudioClip::FromSamples("sine", c.rate, c.channels, samples);
    const fs::path p = dir_ / "sine.ogg";
    WriteOgg(p, *clip, 0.6f);

    const auto back = AudioClip::LoadFile(p);
    EXPECT_EQ(back->sampleRate, c.rate);
    EXPECT_EQ(back->channels, c.channels);
    // Must stop here on a mismatch, because the loop below indexes both sample lists together.
    ASSERT_EQ(back->frames(), c.frames);
    double dot = 0, a2 = 0, b2 = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
      dot += samples[i] * back->samples[i];
      a2 += samples[i] * samples[i];
      b2 += back->samples[i] * back->samples[i];
    }
    // Vorbis is lossy, so the shapes are compared, not the samples: this quotient is 1 for the
    // same waveform at any loudness and falls when the sound is shifted or distorted.
    EXPECT_GT(dot / std::sqrt(a2 * b2), 0.99);
  }
}

TEST_F(AudioClipTest, BadFilesThrowNamingThePathAndTheReason) {
  // 100 frames of 4 bytes. The whole file has 444 bytes, so half of it ends inside the data, and
  // its first 30 end inside the format chunk.
  const std::string good = Wav(1, 2, 44100, 16, std::string(400, '\x10'));
  struct Case {
    const char* name;
    fs::path path;
    const char* reason;
  };
  // The files are written while this list is built. The partial frame has 6 bytes of data where a
  // frame takes 4.
  const std::vector<Case> cases = {
      {"missing", dir_ / "nowhere.wav", "No such file"},
      {"directory", dir_, "directory"},
      {"empty", File("empty.wav", ""), "empty"},
      {"truncated data", File("cut.wav", good.substr(0, good.size() / 2)), "truncated"},
      {"truncated header", File("head.wav", good.substr(0, 30)), "truncated"},
      {"partial frame", File("odd.wav", Wav(1, 2, 44100, 16, std::string(6, '\0'))),
       "inside a frame"},
      {"no data chunk", File("nodata.wav", "RIFF" + Le(4, 4) + "WAVE"), "no data chunk"},
      {"six channels", File("six.wav", Wav(1, 6, 44100, 16, std::string(12, '\0'))), "6 channels"},
      {"12-bit", File("twelve.wav", Wav(1, 1, 44100, 12, std::string(4, '\0'))), "12 bits"},
      {"a-law", File("alaw.wav", Wav(6, 1, 8000, 8, std::string(4, '\0'))),
       "unsupported WAV encoding"},
      {"zero rate", File("zero.wav", Wav(1, 1, 0, 16, std::string(4, '\0'))), "sample rate"},
      {"text named .ogg", File("song.ogg", "this is not audio at all"),
       "not a WAV, Ogg Vorbis or MP3"},
      {"ogg page of garbage", File("junk.ogg", "OggS" + std::string(200, '\x01')), "Ogg Vorbis"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Caught by hand because EXPECT_THROW would not look at the message, which must hold both the
    // path and the reason.
    try {
      AudioClip::LoadFile(c.path);
      ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
      const std::string what = e.what();
      EXPECT_NE(what.find(c.path.string()), std::string::npos) << what;
      EXPECT_NE(what.find(c.reason), std::string::npos) << what;
    }
  }
}

TEST_F(AudioClipTest, TruncatedOggKeepsTheAudioBeforeTheCutWithAWarning) {
  // Encodes a stereo tone of the given number of frames and returns the file's bytes, ready for
  // cutting.
  auto write = [&](const std::string& name, int frames) {
    std::vector<float> samples(2 * static_cast<size_t>(frames));
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = 0.3f * std::sin(0.05f * i);
    WriteOgg(dir_ / name, *AudioClip::FromSamples("s", 48000, 2, samples), 0.3f);
    return Read(dir_ / name);
  };
  const std::string longSong = write("long.ogg", 5 * 48000);
  const std::string blip = write("blip.ogg", 4800);

  // The warning is expected, so it is kept off the console; clearing the records makes sure that
  // the one found below comes from this load.
  Debug::SetEcho(false);
  Debug::ClearRecords();
  // Losing the last 10 bytes breaks only the final page; the audio on the pages before it can
  // still be used.
  const fs::path cut = File("cut.ogg", longSong.substr(0, longSong.size() - 10));
  const auto clip = AudioClip::LoadFile(cut);
  EXPECT_GT(clip->frames(), 0);
  EXPECT_LT(clip->frames(), 5 * 48000);
  EXPECT_TRUE(Debug::Contains(cut.string() + " is truncated"));
  Debug::ClearRecords();
  Debug::SetEcho(true);

  struct Case {
    const char* name;
    std::string bytes;
  };
  // Here nothing can be kept: either the headers are incomplete, or the 0.1 s clip loses the end
  // of the page its audio is on. The load must then fail instead of returning an empty clip.
  for (const Case& c :
       {Case{"inside the headers", longSong.substr(0, 60)},
        Case{"before the first audio page ends", blip.substr(0, blip.size() - 10)}}) {
    SCOPED_TRACE(c.name);
    const fs::path p = File("bad.ogg", c.bytes);
    try {
      AudioClip::LoadFile(p);
      ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(p.string() + ": truncated"), std::string::npos)
          << e.what();
    }
  }
}

// A small file can hold hours of sound: every reader refuses a track over the limit as soon as it
// can tell, and a decode can be stopped between its chunks.
TEST_F(AudioClipTest, TracksOverTheLimitAreRefusedBeforeTheyAreDecoded) {
  constexpr int kRate = 100;  // a long track in a few kilobytes
  const auto wav = [&](const std::string& name, int minutes) {
    const fs::path p = dir_ / name;
    // Silence of 60 * 100 samples a minute. Starting from a size_t keeps the whole product in that
    // type.
    WriteWav(p, *AudioClip::FromSamples("t", kRate, 1,
                                        std::vector<float>(std::size_t{60} * kRate * minutes)));
    return p;
  };
  const fs::path longOgg = dir_ / "two_hours.ogg";
  testing::WriteLongOgg(longOgg, 2 * 3600);
  struct Case {
    const char* what;
    fs::path file;
    std::string refused;  // empty: it loads
  };
  // One minute either side of the limit of 20, so the refused WAV reports 21 minutes; the Ogg file
  // runs for 7200 s.
  const Case cases[] = {
      {"a WAV just under", wav("under.wav", kMaxClipMinutes - 1), ""},
      {"a WAV over", wav("over.wav", kMaxClipMinutes + 1),
       "the audio runs 0:21:00 or more; tracks over 20 minutes are refused"},
      {"an Ogg file announcing two hours", longOgg,
       "the audio runs 2:00:00 or more; tracks over 20 minutes are refused"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.refused.empty()) {
      EXPECT_NEAR(AudioClip::LoadFile(c.file)->length(), 60.0 * (kMaxClipMinutes - 1), 1e-6);
      continue;
    }
    try {
      AudioClip::LoadFile(c.file);
      ADD_FAILURE() << "loaded";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.refused), std::string::npos) << e.what();
    }
  }
  // Asked to stop, a decode throws its own error, which is no fault of the file.
  EXPECT_THROW(AudioClip::LoadFile(cases[0].file, [] { return true; }), DecodeStopped);
}

TEST(AudioClipFromSamplesTest, RejectsMalformedLayouts) {
  // Refused in turn: a rate of zero, three channels, and three samples that do not divide into
  // stereo frames.
  EXPECT_THROW(AudioClip::FromSamples("x", 0, 1, {0.0f}), std::invalid_argument);
  EXPECT_THROW(AudioClip::FromSamples("x", 48000, 3, {0.0f, 0.0f, 0.0f}), std::invalid_argument);
  EXPECT_THROW(AudioClip::FromSamples("x", 48000, 2, {0.0f, 0.0f, 0.0f}), std::invalid_argument);
  const auto clip = AudioClip::FromSamples("x", 8000, 2, std::vector<float>(8000, 0.0f));
  // 8000 samples in two channels are 4000 frames, which last half a second at 8000 Hz.
  EXPECT_EQ(clip->frames(), 4000);
  EXPECT_DOUBLE_EQ(clip->length(), 0.5);
}

TEST_F(AudioClipTest, WritersReportUnwritablePaths) {
  const auto clip = AudioClip::FromSamples("x", 8000, 1, {0.0f});
  // The writers do not create missing folders; they report the failure.
  EXPECT_THROW(WriteWav(dir_ / "no" / "such" / "dir.wav", *clip), std::runtime_error);
  EXPECT_THROW(WriteOgg(dir_ / "no" / "such" / "dir.ogg", *clip, 0.5f), std::runtime_error);
  // The path is fine here; it is the quality of 2.0 that the encoder refuses.
  EXPECT_THROW(WriteOgg(dir_ / "q.ogg", *clip, 2.0f), std::runtime_error);
}

}  // namespace
}  // namespace arrowsong
