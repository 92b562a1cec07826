// A practice as a player makes one, from the consent screen on: a song's PRACTICE in free play,
// the set-up (scrubber, section, no-fail, rate), the loop played, left from the pause panel, and
// its results; nothing of the player's progress changes on the way.

#include <gtest/gtest.h>

#include <string>

#include "app/autoplay.hpp"
#include "content/player_songs.hpp"
#include "gameplay/game_manager.hpp"
#include "menu_fixture.hpp"
#include "menus/practice_menu.hpp"

namespace arrowsong {
namespace {

constexpr const char* kCard = "Canvas/List/Content/Lanternfly/";
constexpr const char* kPause = "Canvas/GamePlayPanel/PauseButton";
constexpr const char* kEndPractice = "Canvas/PausePanel/Card/EndPracticeButton";

class PracticeJourneyTest : public MenuRun {
 protected:
  void TearDown() override {
    EnableAutoplay(false);
    MenuRun::TearDown();
  }
  PracticeMenu& menu() const { return h->Get<PracticeMenu>("PracticeMenu"); }
};

TEST_F(PracticeJourneyTest, APracticedLoopPaysNothingKeepsNoBestAndMovesNoStoryOn) {
  // A player who has bought the first card and nothing else.
  Boot({{keys::kRunForFirstTime, "1"}, {keys::SongUnlockedKey("Lanternfly"), "1"}});
  ClickThrough("Canvas/StartButton", kGameModesScene);
  ClickThrough("Canvas/FreePlay", kFreePlayModeScene);
  ASSERT_TRUE(h->Find(std::string(kCard) + "Practice")->activeInHierarchy());
  EXPECT_FALSE(h->Find("Canvas/List/Content/Neon Sparrow/Practice")->activeInHierarchy())
      << "a locked song is bought or tried before it is practised";
  const std::vector<PrefEntry> before = Prefs::All();
  const int storyPlace = StoryPlace();

  ClickThrough(std::string(kCard) + "Practice", kPracticeScene);
  EXPECT_EQ(TextAt("Canvas/SongTitle"), "Lanternfly");
  const double length = menu().songSeconds();
  ASSERT_GT(length, 25);
  // A press in the middle of the scrubber starts there; the steps move it on.
  h->Click("Canvas/Scrubber");
  EXPECT_NEAR(menu().cursor(), length / 2, 0.2);
  h->Click("Canvas/Back5");
  h->Click("Canvas/Back5");
  const double a = menu().cursor();
  EXPECT_NEAR(a, length / 2 - 10, 0.2);
  h->Click("Canvas/SetA");
  h->Click("Canvas/On5");
  h->Click("Canvas/On1");
  h->Click("Canvas/SetB");
  EXPECT_DOUBLE_EQ(menu().options().loopA, a);
  EXPECT_NEAR(menu().options().loopB, a + 6, 1e-9);
  EXPECT_EQ(TextAt("Canvas/Loop"), "LOOP  A " + ClockText(a) + "  \u2013  B " + ClockText(a + 6));
  h->Click("Canvas/NoFail");
  h->Click("Canvas/Faster");
  EXPECT_EQ(TextAt("Canvas/NoFail/Label"), "NO-FAIL ON");
  EXPECT_EQ(TextAt("Canvas/Rate"), "1.05x");

  ClickThrough("Canvas/StartButton", kGameplayScene);
  ASSERT_TRUE(h->RunUntil(
      [] { return GameManager::instance && GameManager::instance->flow().started; }, 5));
  GameManager& gm = *GameManager::instance;
  EXPECT_TRUE(gm.practice());
  EXPECT_TRUE(gm.choice.options.noFail);
  EXPECT_EQ(
      TextAt("Canvas/GamePlayPanel/PracticeInfo"),
      "PRACTICE \u00b7 A " + ClockText(a) + " \u2013 B " + ClockText(a + 6) + " \u00b7 PASS 1");
  EXPECT_DOUBLE_EQ(gm.choice.options.rate, 1.05);
  EnableAutoplay(true);
  ASSERT_TRUE(h->RunUntil([&] { return gm.flow().loops() == 1; }, 15)) << "the loop goes back";
  EnableAutoplay(false);
  ASSERT_FALSE(gm.scorer().judgedNotes.empty());
  for (const Judgement& j : gm.scorer().judgedNotes) {
    EXPECT_GE(j.noteTime, a - 1e-6);
    EXPECT_LT(j.noteTime, a + 6);
  }

  // The pause panel leads out of the practice, to the section's figures.
  h->Click(kPause);
  ASSERT_TRUE(h->Find(kEndPractice)->activeInHierarchy());
  h->Click(kEndPractice);
  ASSERT_TRUE(h->RunUntil([&] { return gm.flow().decided(); }, 3));
  h->Frames(2);
  const std::string panel =
      gm.scorer().bar < 0.5f ? "Canvas/WinPanel/Card/" : "Canvas/LosePanel/Card/";
  EXPECT_TRUE(h->Find(panel + "PracticeMark")->activeInHierarchy());
  // The figures are the section's, over the passes played.
  EXPECT_EQ(TextAt(panel + "Difficulty"), "NORMAL \u00b7 " + ClockText(a) + "\u2013" +
                                              ClockText(a + 6) + " \u00b7 2 PASSES \u00b7 1.05x");
  for (const char* gone : {"Coins", "CoinIcon", "ClaimButton", "NextButton", "NewBest"})
    EXPECT_FALSE(h->Find(panel + gone)->activeInHierarchy()) << gone;
  ASSERT_TRUE(h->RunUntil([] { return !AdNetwork::Get().Overlay().showing; }, 30));

  // No coins, no best, no story step, no stored choice: the store is as it was.
  EXPECT_EQ(Prefs::All(), before);
  EXPECT_EQ(StoryPlace(), storyPlace);

  // Back to the set-up, the section as it was.
  ClickThrough(panel + "PracticeSetupButton", kPracticeScene);
  EXPECT_DOUBLE_EQ(menu().options().loopA, a);
  EXPECT_EQ(TextAt("Canvas/Rate"), "1.05x");
}

}  // namespace
}  // namespace arrowsong
