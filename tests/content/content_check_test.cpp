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

const std::filesystem::path kFixture =
    std::filesystem::path(ARROWSONG_SOURCE_DIR) / "tests/fixtures/assets";

TEST(ResourcePaths, SpellEveryPathExactly) {
  EXPECT_EQ(paths::WeekAsset(0), "Weeks/Week0");
  EXPECT_EQ(paths::WeekAsset(12), "Weeks/Week12");
  EXPECT_EQ(paths::Backdrop(3), "Backgrounds/Background _ Week3");
  EXPECT_EQ(paths::Opponent(5), "Players/5");
  EXPECT_STREQ(paths::kPlayerBf, "Bf/PlayerBf");
  EXPECT_STREQ(paths::kPlayerGf, "Gf/PlayerGf");
  EXPECT_EQ(paths::FreePlayCard(0), "Freeplay/1");
  EXPECT_EQ(paths::FreePlayCard(17), "Freeplay/18");
}

class ContentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() /
          ("arrowsong_content_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::copy(kFixture, dir, std::filesystem::copy_options::recursive);
    RegisterContentLoaders();
  }
  void TearDown() override {
    Resources::SetRoot(kFixture);
    std::filesystem::remove_all(dir);
  }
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
  EXPECT_EQ(LoadClip(week->voices[1]), nullptr);  // an empty entry names no clip
  auto card = Resources::Load<FreePlaySong>(paths::FreePlayCard(1));
  EXPECT_EQ(card->songNames, "Fixture Song 2");
  EXPECT_EQ(card->price, 20);
  EXPECT_EQ(card->week, 1);
  EXPECT_EQ(Resources::Load<Week>("Weeks/Week1"), week);  // cached
  EXPECT_THROW(Resources::Load<Week>("Weeks/Week7"), ResourceNotFound);
  EXPECT_THROW(LoadClip(ClipAsset{"Songs/None/Inst"}), ResourceNotFound);
}

TEST_F(ContentTest, SoundContentPasses) {
  std::string printed;
  EXPECT_EQ(Check(printed), 0) << printed;
  EXPECT_EQ(printed, "content: ok\n");
}

TEST_F(ContentTest, EachViolationIsReported) {
  Write(
      "Weeks/Week1.json",
      R"({"normal": ["a", "b"], "easy": ["a"], "hard": ["a", "b"], "insts": ["x", "y"], "voices": ["", ""]})");
  Write("Freeplay/2.json", R"({"songNames": "coins", "price": 1, "week": 0})");
  Write("Freeplay/3.json", R"({"songNames": "Fixture Song 1", "price": 1, "week": 0})");
  Write("Freeplay/4.json", R"({"songNames": "Hidden_price", "price": 1, "week": 0})");
  std::filesystem::remove(dir / "Freeplay/18.json");
  Write("Freeplay/AllFreePlaySongs.json",
        R"({"listSongData": ["a"], "listInst": [], "listVoices": []})");
  std::string printed;
  EXPECT_EQ(Check(printed), 1);
  for (const char* expected :
       {"Weeks/Week1: lists differ in length", "Freeplay/2: song name \"coins\"",
        "Freeplay/3: song name \"Fixture Song 1\" is used by another song",
        "Freeplay/4: song name \"Hidden_price\"", "Freeplay/18: missing free-play card",
        "listSongData has 1 entries, not 18", "listInst has 0 entries"})
    EXPECT_NE(printed.find(expected), std::string::npos) << expected << "\nin:\n" << printed;
}

TEST_F(ContentTest, UnreadableAssetIsAViolationNotACrash) {
  Write("Freeplay/5.json", "{ not json");
  std::string printed;
  EXPECT_EQ(Check(printed), 1);
  EXPECT_NE(printed.find("Freeplay/5: "), std::string::npos) << printed;
}

}  // namespace
}  // namespace arrowsong
