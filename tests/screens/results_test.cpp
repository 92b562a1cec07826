// The results panels: the reward and its count-ups, the statistics, the claim, the interstitial,
// the story and free-play next song, replay and the way to the title.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "content/content_assets.hpp"
#include "screens_fixture.hpp"

namespace arrowsong::testing {
namespace {

using namespace ui_paths;

class ResultsTest : public ScreensTest {};

std::vector<std::string> Strings(std::initializer_list<int> values) {
  std::vector<std::string> out;
  for (int v : values) out.push_back(std::to_string(v));
  return out;
}

TEST_F(ResultsTest, AWinPaysAtOnceCountsUpByFramesAndShowsTheStatistics) {
  ClearSongReports();
  InstallSongReport();
  OpenWithAds(Choice{});
  Prefs::SetInt(keys::kCoins, 1000);
  RunToStart();
  RunToAdsReady();
  // Two presses before any note has arrived find no window.
  h->Tap(1);
  h->Tap(2);
  const int shownBefore = AdNetwork::Get().showCount(AdFormat::Interstitial);

  EndSong(0.2f, 105);
  EXPECT_FALSE(Active("Canvas/GamePlayPanel"));
  EXPECT_TRUE(Active(kWinPanel));
  EXPECT_FALSE(Active(kLosePanel));
  EXPECT_FALSE(Active(kNextSongPanel));  // story mode
  EXPECT_EQ(Coins(), 1105);              // written before any count-up runs
  EXPECT_EQ(TextAt(kWinCoins), "0");
  EXPECT_EQ(LabelOverFrames(h->Get<Text>(kWinCoins), 11),
            Strings({10, 20, 30, 40, 50, 60, 70, 80, 90, 105, 105}));

  EXPECT_EQ(TextAt("Canvas/WinPanel/Card/Perfect"), "Perfect : 0");
  EXPECT_EQ(TextAt("Canvas/WinPanel/Card/Good"), "Good : 0");
  EXPECT_EQ(TextAt("Canvas/WinPanel/Card/Bad"), "Bad : 0");
  EXPECT_EQ(TextAt("Canvas/WinPanel/Card/Miss"), "Miss : 2");
  h->Seconds(0.5);
  EXPECT_EQ(AdNetwork::Get().showCount(AdFormat::Interstitial), shownBefore + 1);

  const nlohmann::json r = SongReports().back();
  EXPECT_EQ(r["panel"], "win");
  EXPECT_EQ(r["coinsPaid"], 105);
  EXPECT_EQ(r["claimed"], false);
}

// A loss pays and offers the claim just like a win; the claim counts up on its own panel's label.
TEST_F(ResultsTest, AClaimPaysFourTimesTheRewardOncePerResult) {
  struct Case {
    const char* name;
    float bar;
    const char* panel;
    const char* coins;
    const char* claim;
  };
  const Case cases[] = {{"win", 0.2f, kWinPanel, kWinCoins, kWinClaim},
                        {"lose", 0.8f, kLosePanel, kLoseCoins, kLoseClaim}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearSongReports();
    InstallSongReport();
    OpenWithAds(Choice{});
    RunToStart();
    RunToAdsReady();
    EndSong(c.bar, 250);
    EXPECT_TRUE(Active(c.panel));
    EXPECT_EQ(Coins(), 250);
    h->Seconds(1);  // the first count-up is over
    ASSERT_EQ(TextAt(c.coins), "250");
    ASSERT_TRUE(h->RunUntil([] { return AdNetwork::Get().IsRewardedAdReady(kRewardedUnit); }, 5));

    h->Click(c.claim);
    h->Frames(1);
    EXPECT_TRUE(AdNetwork::Get().Overlay().showing);
    EXPECT_EQ(Coins(), 250);  // nothing until the reward is earned
    ASSERT_TRUE(h->RunUntil([&] { return Coins() != 250; }, kAdLength + 1));
    EXPECT_EQ(Coins(), 1250);
    EXPECT_FALSE(Active(c.claim));
    // The label runs from 250 in steps of 4, one a frame, and ends at five times the reward.
    const Text& label = h->Get<Text>(c.coins);
    EXPECT_EQ(label.text, "250");
    const std::vector<std::string> seen = LabelOverFrames(label, 251);
    for (int i = 1; i < 250; ++i) ASSERT_EQ(seen[i - 1], std::to_string(250 + 4 * i)) << i;
    EXPECT_EQ(seen[249], "1250");
    EXPECT_EQ(seen[250], "1250");
    EXPECT_EQ(SongReports().back()["coinsPaid"], 1250);
    EXPECT_EQ(SongReports().back()["claimed"], true);

    // A second earned ad on the same result pays nothing.
    ASSERT_TRUE(h->RunUntil([] { return AdNetwork::Get().IsRewardedAdReady(kRewardedUnit); }, 5));
    ui().Claim(h->Find(c.claim));
    h->Seconds(kAdLength + 1);
    EXPECT_EQ(AdNetwork::Get().showCount(AdFormat::Rewarded), 2);
    EXPECT_EQ(Coins(), 1250);
    EXPECT_EQ(label.text, "1250");
  }
}

TEST_F(ResultsTest, WithNoAdReadyNothingChangesAndTheControlsStillWork) {
  adSettings.fillRate = 0;
  OpenFreeWithAds(kFreeTap);
  RunToStart();
  EndSong(0.2f, 150);
  h->Seconds(1);
  const int coins = Coins();
  h->Click(kWinClaim);
  h->Click(kWinNext);
  h->Seconds(kAdLength + 1);
  EXPECT_EQ(Coins(), coins);
  EXPECT_TRUE(Active(kWinClaim));
  EXPECT_EQ(Prefs::GetInt(keys::kFreePlaySong), kFreeTap);
  // A reload destroys the controller: a weak reference to it tells, where an address could be
  // reused by the next one.
  const Ref<GameManager> before = gm();
  EXPECT_EQ(before.get(), gm());  // no reload
  // Both can ask again, and replay still works.
  h->Click(kWinClaim);
  h->Click(kWinReplay);
  h->Frames(1);
  EXPECT_FALSE(before);
  EXPECT_NE(gm(), nullptr);
  EXPECT_EQ(h->ActiveScene(), kGameplaySceneName);
  EXPECT_EQ(Prefs::GetInt(keys::kFreePlaySong), kFreeTap);
}

TEST_F(ResultsTest, StoryWinsStepTheSongThroughTheWeekAndALossKeepsIt) {
  OpenWithAds(Choice{});
  RunToStart();
  // A three-song week, whatever the difficulty: only the normal list's length counts.
  auto week = std::make_shared<Week>();
  week->normal.resize(3);
  gm()->actualWeek = week;
  std::vector<int> steps;
  for (int i = 0; i < 3; ++i) {
    gm()->ShowYouWinPanel();
    steps.push_back(StoryPlace());
  }
  EXPECT_EQ(steps, (std::vector<int>{1, 2, 0}));
  gm()->ShowYouLosePanel();
  EXPECT_EQ(StoryPlace(), 0);
}

TEST_F(ResultsTest, StoryNextPlaysTheFollowingSongAndReplayAfterALossTheSameOne) {
  OpenWithAds(Choice{});  // week 0: "Fixture Tap", then "Fixture Second"
  RunToStart();
  RunToAdsReady();
  EndSong(0.2f);
  EXPECT_EQ(StoryPlace(), 1);
  RunPastAd();
  h->Click(kWinNext);  // no ad in story mode
  RunToStart();
  EXPECT_EQ(gm()->title(), "Fixture Second");
  EXPECT_EQ(AdNetwork::Get().showCount(AdFormat::Rewarded), 0);

  EndSong(0.8f);
  RunPastAd();
  h->Click(kLoseReplay);
  RunToStart();
  EXPECT_EQ(StoryPlace(), 1);
  EXPECT_EQ(gm()->title(), "Fixture Second");

  EndSong(0.8f);
  RunPastAd();
  h->Click("Canvas/LosePanel/Card/TitleButton");
  h->Frames(1);
  EXPECT_EQ(h->ActiveScene(), "Main");
}

TEST_F(ResultsTest, FreePlayAnnouncesTheNextSongAndAnAdTakesThePlayerThere) {
  struct Case {
    int played, next;
    const char* name;
    const char* week;
    int storedWeek;
  };
  const Case cases[] = {
      {15, 16, "NEXT SONG : FIXTURE SONG 17", "WEEK 1", 1},
      {16, 17, "NEXT SONG : FIXTURE SONG 18", "WEEK 0", 0},
      {17, 0, "NEXT SONG : FIXTURE SONG 1", "WEEK 0", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.played);
    OpenFreeWithAds(c.played);
    RunToStart();
    RunToAdsReady();
    EndSong(0.2f);
    EXPECT_TRUE(Active(kNextSongPanel));
    EXPECT_EQ(TextAt("Canvas/WinPanel/NextSongPanel/Name"), c.name);
    EXPECT_EQ(TextAt("Canvas/WinPanel/NextSongPanel/Week"), c.week);
    EXPECT_TRUE(h->Get<Image>("Canvas/WinPanel/NextSongPanel/Logo").sprite);
    EXPECT_TRUE(Active(std::string(kWinNext) + "/img"));
    EXPECT_TRUE(Active(std::string(kWinNext) + "/TextFR"));
    EXPECT_FALSE(Active(std::string(kWinNext) + "/Text"));

    h->Seconds(1);
    ASSERT_TRUE(h->RunUntil([] { return AdNetwork::Get().IsRewardedAdReady(kRewardedUnit); }, 5));
    const Ref<GameManager> before = gm();  // empty once a reload destroys it
    h->Click(kWinNext);
    h->Frames(2);
    EXPECT_EQ(gm(), before.get());  // the scene waits for the reward
    EXPECT_EQ(Prefs::GetInt(keys::kFreePlaySong), c.played);
    ASSERT_TRUE(h->RunUntil([&] { return !before && gm(); }, kAdLength + 1));
    EXPECT_EQ(Prefs::GetString(keys::kGameMode), modes::kFreePlay);
    EXPECT_EQ(Prefs::GetInt(keys::kFreePlaySong), c.next);
    EXPECT_EQ(Prefs::GetInt(keys::kWeek), c.storedWeek);
    h->Frames(2);
    EXPECT_TRUE(Active("Canvas/GamePlayPanel"));
    EXPECT_FALSE(Active(kWinPanel));
  }
}

TEST_F(ResultsTest, AMissingNextCardStillPaysButOffersNoNextSong) {
  const std::filesystem::path shortCatalogue =
      std::filesystem::temp_directory_path() / ("arrowsong-short-" + std::to_string(::getpid()));
  std::filesystem::remove_all(shortCatalogue);
  std::filesystem::copy(FixtureAssets(), shortCatalogue, std::filesystem::copy_options::recursive);
  std::filesystem::remove(shortCatalogue / "Freeplay/18.json");
  OpenFreeWithAds(16);  // the next is index 17, card 18
  RunToStart();
  Resources::SetRoot(shortCatalogue);
  EndSong(0.2f, 140);
  EXPECT_TRUE(Active(kWinPanel));
  EXPECT_EQ(Prefs::GetInt(keys::kCoins), 140);
  EXPECT_FALSE(Active(kNextSongPanel));
  EXPECT_FALSE(Active(kWinNext));
  EXPECT_TRUE(Active(kWinReplay));
  EXPECT_TRUE(Debug::Contains("Freeplay/18"));
  std::filesystem::remove_all(shortCatalogue);
}

TEST_F(ResultsTest, ARewardThatArrivesAfterTheSceneIsGoneDoesNothing) {
  for (const bool claim : {true, false}) {
    SCOPED_TRACE(claim ? "claim" : "next song");
    OpenFreeWithAds(kFreeTap);
    RunToStart();
    RunToAdsReady();
    EndSong(0.2f, 120);
    RunPastAd();
    ASSERT_TRUE(h->RunUntil([] { return AdNetwork::Get().IsRewardedAdReady(kRewardedUnit); }, 5));
    const int coins = Coins();
    h->Click(claim ? kWinClaim : kWinNext);
    h->Frames(1);
    ASSERT_TRUE(AdNetwork::Get().Overlay().showing);
    ui().MainMenu();  // the scene goes while the ad plays
    h->Frames(1);
    ASSERT_EQ(h->ActiveScene(), "Main");
    h->Seconds(kAdLength + 1);
    EXPECT_EQ(Coins(), coins);
    EXPECT_EQ(Prefs::GetInt(keys::kFreePlaySong), kFreeTap);
    EXPECT_EQ(h->ActiveScene(), "Main");
  }
}

TEST_F(ResultsTest, EveryWinCountsForTheRatePromptWhichAppearsOnTheThird) {
  OpenWithAds(Choice{});
  for (int win = 1; win <= RatePrompt::kEventsBeforePrompt; ++win) {
    SCOPED_TRACE(win);
    RunToStart();
    RunToAdsReady();
    EndSong(0.2f);
    EXPECT_EQ(h->Find(RatePrompt::kPopupName) != nullptr, win == RatePrompt::kEventsBeforePrompt);
    RunPastAd();
    if (win < RatePrompt::kEventsBeforePrompt) h->Click(kWinReplay);
  }
  EXPECT_EQ(TextAt(std::string(RatePrompt::kPopupName) + "/Box/Question"), "Enjoying the game?");
  // It sits above the panel: the panel's controls are covered until it is dismissed.
  EXPECT_THROW(h->Click(kWinReplay), HarnessError);
  h->Click(std::string(RatePrompt::kPopupName) + "/Box/Later");
  h->Frames(1);
  EXPECT_EQ(h->Find(RatePrompt::kPopupName), nullptr);
  h->Click(kWinReplay);
}

}  // namespace
}  // namespace arrowsong::testing
