// The results panel under faults: a reward reported twice steps the free-play song once, an
// unreadable next card is decided once with no next song offered, and a reward on a balance near
// the 32-bit limit saturates instead of wrapping.

#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>

#include "platform/data/resources.hpp"
#include "screens_fixture.hpp"

namespace arrowsong::testing {
namespace {

using namespace ui_paths;

class ResultsReliabilityTest : public ScreensTest {
 protected:
  void TearDown() override {
    ScreensTest::TearDown();
    Resources::SetRoot(FixtureAssets());
    if (!tree.empty()) std::filesystem::remove_all(tree);
  }
  // A copy of the fixture tree to break.
  void CopyTree() {
    tree = std::filesystem::temp_directory_path() /
           ("arrowsong-results-" + std::to_string(::getpid()));
    std::filesystem::remove_all(tree);
    std::filesystem::copy(FixtureAssets(), tree, std::filesystem::copy_options::recursive);
  }
  std::filesystem::path tree;
};

TEST_F(ResultsReliabilityTest, ARewardReportedTwiceStepsTheFreePlaySongOnce) {
  OpenFreeWithAds(15);
  RunToStart();
  RunToAdsReady();
  EndSong(0.2f);
  ASSERT_EQ(TextAt("Canvas/WinPanel/NextSongPanel/Name"), "NEXT SONG : FIXTURE SONG 17");
  RunPastAd();
  ASSERT_TRUE(h->RunUntil([] { return AdNetwork::Get().IsRewardedAdReady(kRewardedUnit); }, 5));
  AdNetwork::Get().QueueOutcome(AdOutcome::RewardTwice);
  h->Click(kWinNext);
  h->Seconds(kAdLength + 1);
  EXPECT_EQ(Prefs::GetInt(keys::kFreePlaySong), 16) << "the song the panel announced";
}

TEST_F(ResultsReliabilityTest, AnUnreadableNextCardIsDecidedOnceWithNoNextSong) {
  CopyTree();
  std::ofstream(tree / "Freeplay/17.json", std::ios::trunc) << "{ not json";
  OpenFreeWithAds(15);  // the next is index 16, card 17
  RunToStart();
  Resources::SetRoot(tree);
  int decisions = 0;
  GameManager::songDecided = [&](GameManager&, bool) { ++decisions; };
  EndSong(0.2f, 140);
  h->Seconds(3);
  EXPECT_EQ(decisions, 1);
  EXPECT_TRUE(Active(kWinPanel));
  EXPECT_FALSE(Active(kNextSongPanel));
  EXPECT_FALSE(Active(kWinNext));
  EXPECT_TRUE(Active(kWinReplay));
  EXPECT_EQ(Coins(), 140);
  EXPECT_TRUE(Debug::Contains("Freeplay/17"));
}

TEST_F(ResultsReliabilityTest, ARewardOnANearlyFullWalletSaturates) {
  OpenFreeWithAds(kFreeTap);
  RunToStart();
  Prefs::SetInt(keys::kCoins, 2147483600);
  EndSong(0.2f, 140);
  EXPECT_EQ(Coins(), INT_MAX);
}

}  // namespace
}  // namespace arrowsong::testing
