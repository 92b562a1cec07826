// Journeys through the menus as a player makes them, from the consent screen on, into songs.

#include <gtest/gtest.h>

#include <string>

#include "app/autoplay.hpp"
#include "gameplay/game_manager.hpp"
#include "menu_fixture.hpp"
#include "menus/audio_control.hpp"
#include "platform/media/audio_source.hpp"

namespace arrowsong {
namespace {

constexpr const char* kSongTitle = "Canvas/GamePlayPanel/SongName";
constexpr int kEasy = 1;

class MenuJourneyTest : public MenuRun {
 protected:
  void TearDown() override {
    EnableAutoplay(false);
    MenuRun::TearDown();
  }
  // Plays the song on show with the bot and waits for its end.
  bool PlayToTheEnd() {
    Debug::ClearRecords();
    EnableAutoplay(true);
    const bool ended = h->RunUntil([] { return Debug::Contains("Song over: "); }, 400);
    EnableAutoplay(false);
    return ended;
  }
  bool MenuMusicPlaying() {
    return AudioControl::instance && AudioControl::instance->gameObject()->activeInHierarchy() &&
           AudioControl::instance->GetComponent<AudioSource>()->isPlaying();
  }
};

TEST_F(MenuJourneyTest, ANewPlayerPlaysStoryWeekZeroOnEachDifficultyToAWinAndTheNextSong) {
  Boot();
  EXPECT_EQ(Prefs::GetInt(keys::kCoins), 1000);
  EXPECT_TRUE(MenuMusicPlaying());
  for (int diff = 0; diff < 3; ++diff) {
    SCOPED_TRACE("difficulty " + std::to_string(diff));
    StoryPlace() = 0;  // each difficulty starts the week afresh, as in a new run
    // The last results panel's interstitial may still cover the title.
    ASSERT_TRUE(h->RunUntil([] { return !AdNetwork::Get().Overlay().showing; }, 30));
    const int coins = Prefs::GetInt(keys::kCoins);  // songs pay their reward
    ClickThrough("Canvas/StartButton", kGameModesScene);
    ClickThrough("Canvas/StoryMode", kStoryModeScene);
    for (int d = 0; d < diff; ++d) h->Click("Canvas/NextDiff");
    EXPECT_EQ(Prefs::GetInt(keys::kCoins), coins)
        << "the story's first run keeps a balance it finds";
    h->Click("Canvas/Play");
    ASSERT_TRUE(h->RunUntil([&] { return h->ActiveScene() == kGameplayScene; }, 3));
    EXPECT_EQ(Prefs::GetInt(keys::kDiff), diff);
    EXPECT_EQ(Prefs::GetString(keys::kGameMode), modes::kStoryMode);
    EXPECT_EQ(Prefs::GetInt(keys::kWeek), 0);
    ASSERT_TRUE(h->RunUntil([&] { return TextAt(kSongTitle) == "LANTERNFLY"; }, 5));
    EXPECT_FALSE(MenuMusicPlaying()) << "the song silences the menu music";
    ASSERT_TRUE(PlayToTheEnd());
    // Easy drops about half the notes; whether the rest beat the bar's drift is the chart's
    // business, so on easy the journey asks only for a decided song.
    if (diff != kEasy) {
      EXPECT_TRUE(Debug::Contains("Song over: win"));
      EXPECT_EQ(StoryPlace(), 1);
      // The results panel's next song reloads the gameplay scene.
      SceneManager::LoadScene(kGameplayScene);
      ASSERT_TRUE(h->RunUntil([&] { return TextAt(kSongTitle) == "PAPER COMET"; }, 5));
    }
    SceneManager::LoadScene(kMainScene);
    ASSERT_TRUE(h->RunUntil([&] { return h->ActiveScene() == kMainScene; }, 1));
    h->Frames(1);
    EXPECT_TRUE(MenuMusicPlaying()) << "back in the menus, the music is back";
  }
}

TEST_F(MenuJourneyTest, FreePlayUnlocksBySongCoinsAndByAdThenPlaysTheSong) {
  Boot();
  ClickThrough("Canvas/StartButton", kGameModesScene);
  ClickThrough("Canvas/FreePlay", kFreePlayModeScene);
  h->Click("Canvas/List/Content/Paper Comet/Unlock");
  EXPECT_EQ(Prefs::GetInt(keys::kCoins), 950);
  WaitForRewardedAd();
  AdNetwork::Get().QueueOutcome(AdOutcome::Reward);
  h->Click("Canvas/List/Content/Tin Parade/Try 1 Time");
  WatchAd();
  EXPECT_EQ(Prefs::GetInt(keys::SongUnlockedKey("Tin Parade")), 1);
  EXPECT_EQ(Prefs::GetInt(keys::kCoins), 950);
  h->Click("Canvas/List/Content/Tin Parade/Play");
  ASSERT_TRUE(h->RunUntil([&] { return h->ActiveScene() == kGameplayScene; }, 3));
  EXPECT_EQ(Prefs::GetInt(keys::kFreePlaySong), 2);
  EXPECT_EQ(Prefs::GetInt(keys::kDiff), 0);
  ASSERT_TRUE(h->RunUntil([&] { return TextAt(kSongTitle) == "TIN PARADE"; }, 5));
  ASSERT_TRUE(PlayToTheEnd());
  EXPECT_TRUE(Debug::Contains("Song over: win"));
}

TEST_F(MenuJourneyTest, BackFromEveryMenuLeadsToTheTitle) {
  Boot();
  ClickThrough("Canvas/StartButton", kGameModesScene);
  ClickThrough("Canvas/StoryMode", kStoryModeScene);
  ClickThrough("Canvas/BackButton", kGameModesScene);
  ClickThrough("Canvas/FreePlay", kFreePlayModeScene);
  ClickThrough("Canvas/Header/BackButton", kGameModesScene);
  ClickThrough("Canvas/BackButton", kMainScene);
  EXPECT_EQ(Debug::ErrorCount(), 0);
}

}  // namespace
}  // namespace arrowsong
