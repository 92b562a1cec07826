// Content assets, resource paths and the content check.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <unistd.h>

#include "app/content_commands.hpp"
#include "content/content_assets.hpp"
#include "content/content_check.hpp"
#include "content/resource_paths.hpp"
#include "platform/core/log.hpp"
#include "platform/data/resources.hpp"

namespace arrowsong {
namespace {

// Pins the spelling of resource paths and runs asset loading and the content check on a throwaway
// copy of the fixture assets. Each ContentTest test copies the fixture afresh, damages or mends
// files through Write, then calls Check, which returns the command's exit code and hands back what
// it printed. Resources keeps a shared root, so tests that load directly point it at the copy, and
// TearDown points it back before the copy is deleted. The check gathers violations instead of
// stopping at the first, so one run can be searched for many messages.
const std::filesystem::path kFixture =
    std::filesystem::path(ARROWSONG_SOURCE_DIR) / "tests/fixtures/assets";

// Week numbers go into the path as they are, but free-play cards are counted from 0 in code and
// from 1 on disk, so card 17 is Freeplay/18.
TEST(ResourcePaths, SpellEveryPathExactly) {
  EXPECT_EQ(paths::WeekAsset(0), "Weeks/Week0");
  EXPECT_EQ(paths::WeekAsset(12), "Weeks/Week12");
  EXPECT_EQ(paths::Backdrop(3), "Backgrounds/Background _ Week3");
  EXPECT_EQ(paths::Opponent(5), "Players/5");
  // These two are C strings, and STREQ compares their text where EXPECT_EQ would compare pointers.
  EXPECT_STREQ(paths::kPlayerBf, "Bf/PlayerBf");
  EXPECT_STREQ(paths::kPlayerGf, "Gf/PlayerGf");
  EXPECT_EQ(paths::FreePlayCard(0), "Freeplay/1");
  EXPECT_EQ(paths::FreePlayCard(17), "Freeplay/18");
}

// Tests share one directory name per process, which works because they run one after another and
// each starts by clearing it.
class ContentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() /
          ("arrowsong_content_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::copy(kFixture, dir, std::filesystem::copy_options::recursive);
    // Loaders must be known before Load<Week> or Load<FreePlaySong> is called. This runs before
    // each test, so registering again has to be harmless.
    RegisterContentLoaders();
  }
  void TearDown() override {
    // The root is static, so leaving it on the copy would have later tests in this process load
    // from a deleted directory.
    Resources::SetRoot(kFixture);
    std::filesystem::remove_all(dir);
  }
  // Replaces the whole file but creates no directories. A stream opened under a missing directory
  // fails without an exception, so tests that add a new song folder create it first.
  void Write(const std::string& rel, const std::string& text) {
    std::ofstream(dir / rel, std::ios::trunc) << text;
  }
  int Check(std::string& printed) {
    std::ostringstream out;
    const int code = ContentCheckCommand(dir, out);
    printed = out.str();
    return code;
  }
  std::filesystem::path dir;
};

TEST_F(ContentTest, FixtureAssetsLoadByPath) {
  Resources::SetRoot(dir);
  auto week = Resources::Load<Week>("Weeks/Week1");
  ASSERT_EQ(week->normal.size(), 2u);
  EXPECT_EQ(week->normal[0].path, "Songs/Holds/holds");
  EXPECT_NE(LoadClip(week->voices[0]), nullptr);
  // An empty path gives a null clip, whereas a path that names a missing clip throws, as the last
  // line of this test shows.
  EXPECT_EQ(LoadClip(week->voices[1]), nullptr);  // an empty entry names no clip
  auto card = Resources::Load<FreePlaySong>(paths::FreePlayCard(1));
  EXPECT_EQ(card->songNames, "Fixture Song 2");
  EXPECT_EQ(card->price, 20);
  EXPECT_EQ(card->week, 1);
  // Equal here means the same object: a second Load of a path hands back the first result and does
  // not read the file again.
  EXPECT_EQ(Resources::Load<Week>("Weeks/Week1"), week);  // cached
  EXPECT_THROW(Resources::Load<Week>("Weeks/Week7"), ResourceNotFound);
  EXPECT_THROW(LoadClip(ClipAsset{"Songs/None/Inst"}), ResourceNotFound);
}

TEST_F(ContentTest, SoundContentPasses) {
  // The fixture keeps a broken chart and a vocal-week song without vocals for other tests.
  Write("Weeks/Week1.json",
        R"({"normal": ["Songs/Holds/holds", "Songs/Holds/holds"], "easy": ["Songs/Holds/holds",
        "Songs/Holds/holds"], "hard": ["Songs/Holds/holds", "Songs/Holds/holds"], "insts":
        ["Songs/Holds/Inst", "Songs/Holds/Inst"], "voices": ["Songs/Holds/Voices",
        "Songs/Holds/Voices"]})");
  // The target already exists in the copied fixture, and copy_file reports an error for that
  // unless told to overwrite.
  std::filesystem::copy_file(dir / "Songs/Tap/tap.json", dir / "Songs/Broken/broken.json",
                             std::filesystem::copy_options::overwrite_existing);
  std::string printed;
  EXPECT_EQ(Check(printed), 0) << printed;
  EXPECT_EQ(printed, "content: ok\n");
}

TEST_F(ContentTest, EachViolationIsReported) {
  // The easy list has one entry against two in the others. Entries are matched by position across
  // the lists, so the lengths must agree.
  Write(
      "Weeks/Week1.json",
      R"({"normal": ["a", "b"], "easy": ["a"], "hard": ["a", "b"], "insts": ["x", "y"], "voices": ["", ""]})");
  // A song's name is also the key under which coins::Spend stores its unlock, so two songs of one
  // name would share a single unlock. The check refuses a repeated name as well as the names coins
  // and Hidden_price.
  Write("Freeplay/2.json", R"({"songNames": "coins", "price": 1, "week": 0})");
  Write("Freeplay/3.json", R"({"songNames": "Fixture Song 1", "price": 1, "week": 0})");
  Write("Freeplay/4.json", R"({"songNames": "Hidden_price", "price": 1, "week": 0})");
  std::filesystem::remove(dir / "Freeplay/18.json");
  // These lists need 18 entries, one for each free-play card, so one entry and none are both
  // violations.
  Write("Freeplay/AllFreePlaySongs.json",
        R"({"listSongData": ["a"], "listInst": [], "listVoices": []})");
  std::string printed;
  EXPECT_EQ(Check(printed), 1);
  // Fragments are searched for instead of comparing the whole report, which leaves the order and
  // any further violations open.
  for (const char* expected :
       {"Weeks/Week1.json: lists differ in length", "Freeplay/2.json: song name \"coins\"",
        "Freeplay/3.json: song name \"Fixture Song 1\" is used by another song",
        "Freeplay/4.json: song name \"Hidden_price\"", "Freeplay/18: missing free-play card",
        "listSongData has 1 entries, not 18", "listInst has 0 entries"})
    EXPECT_NE(printed.find(expected), std::string::npos) << expected << "\nin:\n" << printed;
}

TEST_F(ContentTest, UnreadableAssetIsAViolationNotACrash) {
  Write("Freeplay/5.json", "{ not json");
  std::string printed;
  EXPECT_EQ(Check(printed), 1);
  // The brace is column 1, the space column 2, and the n that cannot start a key is column 3.
  EXPECT_NE(printed.find("Freeplay/5.json: line 1, column 3"), std::string::npos) << printed;
}

TEST_F(ContentTest, EveryChartAndClipNamedIsCheckedAndTheFileNamed) {
  // All three lists have the full 18 entries, so only what they name can be wrong. Charts 1, 2 and
  // 17 are missing, mistyped and without sections, and instrumentals 3 and 4 are missing and
  // undecodable.
  Write("Freeplay/AllFreePlaySongs.json", R"({
    "listSongData": ["Songs/Tap/tap", "Songs/Gone/gone", "Songs/Bad/bad", "Songs/Tap/tap",
      "Songs/Tap/tap", "Songs/Tap/tap", "Songs/Tap/tap", "Songs/Tap/tap", "Songs/Tap/tap",
      "Songs/Tap/tap", "Songs/Tap/tap", "Songs/Tap/tap", "Songs/Tap/tap", "Songs/Tap/tap",
      "Songs/Tap/tap", "Songs/Tap/tap", "Songs/Tap/tap", "Songs/Sectionless/s"],
    "listInst": ["Songs/Tap/Inst", "Songs/Tap/Inst", "Songs/Tap/Inst", "Songs/Gone/Inst",
      "Songs/Bad/Inst", "Songs/Tap/Inst", "Songs/Tap/Inst", "Songs/Tap/Inst", "Songs/Tap/Inst",
      "Songs/Tap/Inst", "Songs/Tap/Inst", "Songs/Tap/Inst", "Songs/Tap/Inst", "Songs/Tap/Inst",
      "Songs/Tap/Inst", "Songs/Tap/Inst", "Songs/Tap/Inst", "Songs/Tap/Inst"],
    "listVoices": ["", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", ""]})");
  std::filesystem::create_directories(dir / "Songs/Bad");
  std::filesystem::create_directories(dir / "Songs/Sectionless");
  Write("Songs/Bad/bad.json", "{\"song\": 5}");
  // Starts with the Ogg marker but has no stream after it, so the file is found and fails only
  // when it is decoded.
  Write("Songs/Bad/Inst.ogg", "OggS and nothing else");
  // Reads without a type error but has no notes, so it gets past ReadChart and is refused as not
  // playable.
  Write("Songs/Sectionless/s.json", R"({"song": {"song": "Quiet", "bpm": 100, "speed": 1}})");
  std::string printed;
  EXPECT_EQ(Check(printed), 1);
  for (const char* expected : {
           "Freeplay/AllFreePlaySongs.json listSongData[1]: chart \"Songs/Gone/gone\" is missing",
           "Songs/Bad/bad.json: song: expected an object",
           "Songs/Sectionless/s.json: not playable: song.notes",
           "Freeplay/AllFreePlaySongs.json listInst[3]: instrumental clip \"Songs/Gone/Inst\" is "
           "missing",
           "Songs/Bad/Inst.ogg: ",
           // Card 2 is a song of week 1, which is decided by its vocal track.
           "listVoices[1] (card Freeplay/2): no vocal clip, but its week needs one",
       })
    EXPECT_NE(printed.find(expected), std::string::npos) << expected << "\nin:\n" << printed;
  // Voice list index 0 belongs to card 1. Its entry is empty as well, but a missing vocal track is
  // a violation only when the card's week needs one.
  EXPECT_EQ(printed.find("listVoices[0]"), std::string::npos) << "card 1 is a week-0 song";
}

}  // namespace
}  // namespace arrowsong

namespace arrowsong {
namespace {

// A PCM WAV file holding no samples at all.
std::string EmptyWav() {
  // Writes the low n bytes of v with the lowest first, as WAV requires: le(36, 4) gives the bytes
  // 36, 0, 0, 0.
  auto le = [](uint32_t v, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>((v >> (8 * i)) & 0xff);
    return s;
  };
  // The RIFF size of 36 counts what follows it: 4 for WAVE, 8 + 16 for the format chunk and 8 for
  // the data header, with no sample bytes. The format is mono 16-bit PCM, so a frame is 2 bytes
  // and the byte rate is 44100 * 2 = 88200.
  return "RIFF" + le(36, 4) + "WAVE" + "fmt " + le(16, 4) + le(1, 2) + le(1, 2) + le(44100, 4) +
         le(88200, 4) + le(2, 2) + le(16, 2) + "data" + le(0, 4);
}

TEST_F(ContentTest, ATrackWithNoSamplesIsWarnedAboutAndFlagged) {
  Write("Songs/Holds/Voices.wav", EmptyWav());
  Resources::SetRoot(dir);
  // Clears earlier messages, so that the warning found below must come from this load.
  Debug::ClearRecords();
  auto clip = LoadClip(ClipAsset{"Songs/Holds/Voices"});
  // Loading treats an empty track as a usable clip of 0 frames and only warns, while the content
  // check below counts the same file as a violation.
  ASSERT_NE(clip, nullptr);
  EXPECT_EQ(clip->frames(), 0);
  EXPECT_TRUE(Debug::Contains("Songs/Holds/Voices has no samples")) << "not silently ignored";
  std::string printed;
  EXPECT_EQ(Check(printed), 1);
  EXPECT_NE(printed.find("Songs/Holds/Voices.wav: the clip has no samples"), std::string::npos)
      << printed;
}

}  // namespace
}  // namespace arrowsong
