// The story menu: its first-run set-up, week states, navigation, unlocking by coins and by a
// rewarded ad, and the start of a week.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "menu_fixture.hpp"
#include "menus/main_menu_manager.hpp"
#include "menus/story_week_texts.hpp"
#include "platform/core/object.hpp"
#include "platform/data/resources.hpp"

namespace arrowsong {
namespace {

// Records the watched label's text once per Update, so a test can check the value of one frame
// after another and not only where a count-down ends. It writes through a plain pointer, so the
// caller's vector must live as long as frames keep running.
class LabelProbe : public Component {
 public:
  void Watch(Text* label, std::vector<std::string>* seen) {
    label_ = label;
    seen_ = seen;
  }
  void Update() override {
    // The label is tested first because seen_ is null until Watch has been called.
    if (label_) seen_->push_back(label_->text);
  }

 private:
  Ref<Text> label_;
  std::vector<std::string>* seen_ = nullptr;
};

// Adds story-menu shortcuts to MenuRun. Each one looks its object up at the time of the call, so
// it still works after the scene has been loaded again.
class StoryMenuTest : public MenuRun {
 protected:
  MainMenuManager& Menu() { return h->Get<MainMenuManager>("MainMenuManager"); }
  // Presses Next until the wanted week is on show. The weeks wrap round, so any week from 0 to 5
  // can be reached from any other; a number outside that range would loop for ever.
  void ShowWeek(int w) {
    while (Menu().currWeek != w) h->Click("Canvas/NextWeek");
  }
  float DialAngle() { return h->Find("Canvas/Dial/Arrow")->transform.localEulerAngles.z; }
};

// A plain Boot() ends with 1000 coins. That is not an empty balance, so no grant is added, and it
// is below even the cheapest price, 5000 for week 1.
TEST_F(StoryMenuTest, AfterConsentTheFirstVisitKeepsTheThousandCoinsAndLocksWeeksOneToFive) {
  Boot();
  Open(kStoryModeScene);
  EXPECT_EQ(Prefs::GetInt(keys::kCoins), 1000) << "the grant applies only to an empty balance";
  EXPECT_EQ(Prefs::GetInt(keys::kWeekRunFirstTime), 1);
  EXPECT_EQ(TextAt("Canvas/Coins"), "1000");
  EXPECT_TRUE(Shown("Canvas/Play"));
  EXPECT_FALSE(Shown("Canvas/Lock"));
  EXPECT_FALSE(Shown("Canvas/TryOneTime"));
  for (int w = 1; w <= 5; ++w) {
    SCOPED_TRACE(w);
    // The menu opens on week 0, so the click in round w brings up week w.
    h->Click("Canvas/NextWeek");
    EXPECT_EQ(Prefs::GetInt(keys::WeekUnlockedKey(w)), 0);
    EXPECT_EQ(Prefs::GetInt(keys::WeekPriceKey(w)), 5000 * w);
    EXPECT_TRUE(Shown("Canvas/OutOfCoins"));
    EXPECT_EQ(TextAt("Canvas/OutOfCoins/Price"), std::to_string(5000 * w));
    EXPECT_FALSE(Shown("Canvas/Unlock"));
    EXPECT_FALSE(Shown("Canvas/Play"));
    EXPECT_TRUE(Shown("Canvas/Lock"));
    EXPECT_TRUE(Shown("Canvas/TryOneTime"));
  }
}

// The three balances show that the grant tests for exactly zero: a debt of -40 is left alone, just
// like a single coin.
TEST_F(StoryMenuTest, TheFirstRunGrantsTenThousandOnlyToAnEmptyBalanceAndRunsOnce) {
  for (auto [stored, expected] :
       {std::pair{"0", 10000}, std::pair{"-40", -40}, std::pair{"1", 1}}) {
    SCOPED_TRACE(stored);
    // With the consent flag already stored, the given balance reaches the menu as it is, instead
    // of the 1000 a plain Boot() leaves.
    Boot({{keys::kGdprSet, "1"}, {keys::kCoins, stored}});
    Open(kStoryModeScene);
    EXPECT_EQ(Prefs::GetInt(keys::kCoins), expected);
    EXPECT_EQ(Prefs::GetInt(keys::kWeek0Unlocked), 1);
  }
  // A second visit leaves everything as the player made it.
  Prefs::SetInt(keys::kCoins, 0);
  // No coins and an open week 2 are what a repeated set-up would spoil: the balance would jump to
  // 10000 and the week would be locked again.
  Prefs::SetInt(keys::WeekUnlockedKey(2), 1);
  Open(kGameModesScene);
  Open(kStoryModeScene);
  EXPECT_EQ(Prefs::GetInt(keys::kCoins), 0);
  EXPECT_EQ(Prefs::GetInt(keys::WeekUnlockedKey(2)), 1);
}

// The comparison is strict: exactly 5000 coins do not buy a week priced at 5000, while 5001 do.
// The ad offer is there in both cases.
TEST_F(StoryMenuTest, AffordableOnlyWhenTheBalanceIsAboveThePrice) {
  for (auto [coins, affordable] : {std::pair{"5000", false}, std::pair{"5001", true}}) {
    SCOPED_TRACE(coins);
    Boot({{keys::kGdprSet, "1"}, {keys::kCoins, coins}});
    Open(kStoryModeScene);
    ShowWeek(1);
    EXPECT_EQ(Shown("Canvas/Unlock"), affordable);
    EXPECT_EQ(Shown("Canvas/OutOfCoins"), !affordable);
    // The price stands on whichever of the two controls is on show, so the path follows the case.
    EXPECT_EQ(TextAt(affordable ? "Canvas/Unlock/Price" : "Canvas/OutOfCoins/Price"), "5000");
    EXPECT_TRUE(Shown("Canvas/TryOneTime"));
  }
}

TEST_F(StoryMenuTest, WeekLabelsSongListAndWrapAround) {
  Boot();
  Open(kStoryModeScene);
  const auto texts = Resources::Load<StoryWeekTexts>(kStoryWeekTextsPath);
  // Stops here on a wrong count, since the names are indexed below and the wrap-around check
  // expects week 5 to be the last.
  ASSERT_EQ(texts->weeksNames.size(), 6u);
  EXPECT_EQ(h->Find("Canvas/Score"), nullptr) << "no figure that is not a score";
  EXPECT_EQ(TextAt("Canvas/WeekName"), texts->weeksNames[0]);
  EXPECT_EQ(TextAt("Canvas/Songs"), "Lanternfly\nPaper Comet\nTin Parade");
  h->Click("Canvas/PreviousWeek");
  EXPECT_EQ(Menu().currWeek, 5) << "back from the first week is the last";
  h->Click("Canvas/NextWeek");
  EXPECT_EQ(Menu().currWeek, 0) << "on from the last week is the first";
  ShowWeek(3);
  EXPECT_EQ(TextAt("Canvas/WeekName"), texts->weeksNames[3]);
  // The week number indexes the circle and background sprites too, so both must change together
  // with the name.
  EXPECT_EQ(h->Get<Image>("Canvas/Circle").sprite, Menu().circleWeek[3]);
  EXPECT_EQ(h->Get<Image>("Canvas/Background").sprite, Menu().backgrouds[3]);
}

// Scores add up (9000 + 3000 = 12000), accuracy is averaged in hundredths of a percent ((9650 +
// 8350) / 2 = 9000, shown as 90.00%) and the combo is the largest. Paper Comet has no stored best
// and stays out of the average; counted as zero it would pull the result down to 60.00%.
TEST_F(StoryMenuTest, TheWeekShowsTheBestsOfItsSongsOnTheChosenDifficulty) {
  Boot({{"best/Lanternfly/2/score", "9000"},
        {"best/Lanternfly/2/accuracy", "9650"},
        {"best/Lanternfly/2/combo", "40"},
        {"best/Tin Parade/2/score", "3000"},
        {"best/Tin Parade/2/accuracy", "8350"},
        {"best/Tin Parade/2/combo", "12"}});
  Open(kStoryModeScene);
  EXPECT_EQ(TextAt("Canvas/Best"), "BEST -");  // nothing played on normal
  h->Click("Canvas/PreviousDiff");             // normal, back to hard
  // Previous wraps from 0 to 2, the number inside the stored keys above.
  ASSERT_EQ(Menu().currDiff, 2);
  EXPECT_EQ(TextAt("Canvas/Best"), "BEST 12000  90.00%  COMBO 40");
}

// In these literals "\\n" is two characters, a backslash and an n. With two backslashes before the
// n only the second belongs to the break and the first is kept; a backslash before a t or at the
// end of the text stays as written.
TEST(StoryMenuTextTest, SongListBreaksLinesOnlyAtBackslashN) {
  EXPECT_EQ(SongListText("A\\nB"), "A\nB");
  EXPECT_EQ(SongListText("A\\\\nB"), "A\\\nB");
  EXPECT_EQ(SongListText("A\\tB\\"), "A\\tB\\");
  // The step is a twenty-fifth of the price, 5000 / 25 = 200, and at least 1. Without that minimum
  // a price of 24 would give a step of 0 and the label would never arrive.
  EXPECT_EQ(CountdownStep(5000), 200);
  EXPECT_EQ(CountdownStep(24), 1) << "a price below 25 still counts down";
  EXPECT_EQ(CountdownStep(0), 1);
}

TEST(StoryMenuTextTest, TheWeekTextsAssetIsReadByNameAndRejectsTheWrongShape) {
  // "WeeksNames" fills weeksNames in spite of its capital, the unknown "other" is skipped along
  // with its nested values, and the absent difficulties stay empty.
  const StoryWeekTexts t = ReadStoryWeekTexts(
      R"({"WeeksNames":["A","B"],"other":{"x":[1,true,null]},"songsWeeks":["x\\ny"]})", "t");
  EXPECT_EQ(t.weeksNames, (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(t.songsWeeks, (std::vector<std::string>{"x\\ny"}))
      << "the backslash-n stays for the menu to break";
  EXPECT_TRUE(t.difficulties.empty());
  // A number inside the list, a string in place of the list, and text that ends before its
  // brackets close.
  for (const char* bad :
       {R"({"weeksNames":[1]})", R"({"weeksNames":"A"})", R"({"weeksNames":["A")"})
    EXPECT_THROW(ReadStoryWeekTexts(bad, "Menus/StoryWeeks"), JsonError) << bad;
}

TEST_F(StoryMenuTest, DifficultyWrapsWritesDiffAtOnceAndTurnsTheDial) {
  Boot();
  Open(kStoryModeScene);
  const float start = DialAngle();
  EXPECT_EQ(start, 0) << "the dial starts where the scene put it";
  // Each row is a click and the difficulty expected after it: forward 1, 2 and round to 0, then
  // back round to 2 and down to 1.
  struct Step {
    const char* control;
    int diff;
  } steps[] = {{"Canvas/NextDiff", 1},
               {"Canvas/NextDiff", 2},
               {"Canvas/NextDiff", 0},
               {"Canvas/PreviousDiff", 2},
               {"Canvas/PreviousDiff", 1}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.control + std::to_string(s.diff));
    h->Click(s.control);
    EXPECT_EQ(Prefs::GetInt(keys::kDiff), s.diff);
    EXPECT_EQ(Menu().currDiff, s.diff);
    EXPECT_EQ(TextAt("Canvas/Difficulty"), Menu().difficulties[s.diff]);
    // The stored value and the label are checked before this wait because they change with the
    // click; the dial needs the time to finish turning and must then stand exactly on its angle.
    h->Seconds(0.32);
    EXPECT_FLOAT_EQ(DialAngle(), Menu().rotationsRoulette[s.diff]);
  }
  EXPECT_EQ(Menu().currWeek, 0) << "difficulty does not touch the week";
}

TEST_F(StoryMenuTest, TheCircleTurnsAtEightyDegreesASecond) {
  Boot();
  Open(kStoryModeScene);
  // The circle may have turned already since the scene opened, so only the difference counts: 80
  // degrees a second for 0.5 s is 40.
  const float before = h->Find("Canvas/Circle")->transform.localEulerAngles.z;
  h->Seconds(0.5);
  EXPECT_NEAR(h->Find("Canvas/Circle")->transform.localEulerAngles.z - before, 40, 0.01);
}

TEST_F(StoryMenuTest, UnlockingTakesTheCoinsAtOnceAndTheLabelCountsDown) {
  Boot({{keys::kGdprSet, "1"}, {keys::kCoins, "6000"}});
  Open(kStoryModeScene);
  ShowWeek(1);
  // What the label shows in each frame, as drawn: read after the frame's updates.
  std::vector<std::string> shown;
  // The probe is in place before the click so that the old balance is the first value recorded.
  GameObject::Create("probe")->AddComponent<LabelProbe>()->Watch(&h->Get<Text>("Canvas/Coins"),
                                                                 &shown);
  h->Click("Canvas/Unlock");
  EXPECT_EQ(Prefs::GetInt(keys::kCoins), 1000) << "the price is taken with the unlock";
  EXPECT_EQ(Prefs::GetInt(keys::WeekUnlockedKey(1)), 1);
  EXPECT_TRUE(Shown("Canvas/Play"));
  EXPECT_FALSE(Shown("Canvas/Lock"));
  EXPECT_FALSE(Shown("Canvas/Unlock"));
  EXPECT_FALSE(Shown("Canvas/TryOneTime"));
  // The count-down takes 5000 / 200 = 25 frames; the spare ones show that it stops at 1000.
  h->Frames(30);
  // The label held its old value before the click and holds the last one after the count-down.
  shown.erase(std::unique(shown.begin(), shown.end()), shown.end());
  // The old balance plus 25 steps of 200 makes 26 values. Only neighbouring repeats were dropped,
  // so a label that jumped back would still add entries.
  ASSERT_EQ(shown.size(), 26u) << "one value a frame, from the old balance to the new one";
  EXPECT_EQ(shown.front(), "6000");
  EXPECT_EQ(shown[1], "5800");
  EXPECT_EQ(shown.back(), "1000");
}

// Week 1 costs 5000 of the 12000 coins. The stored balance is 7000 at once, although the label is
// still counting when the scene is left, and that is too little for week 2 at 10000.
TEST_F(StoryMenuTest, LeavingDuringTheCountDownKeepsThePaymentAndAStaleOfferUnlocksNothing) {
  Boot({{keys::kGdprSet, "1"}, {keys::kCoins, "12000"}});
  Open(kStoryModeScene);
  ShowWeek(1);
  h->Click("Canvas/Unlock");
  h->Click("Canvas/BackButton");
  EXPECT_EQ(h->ActiveScene(), kGameModesScene);
  EXPECT_EQ(Prefs::GetInt(keys::kCoins), 7000);

  Open(kStoryModeScene);
  ShowWeek(2);
  EXPECT_TRUE(Shown("Canvas/OutOfCoins")) << "the stored balance already shows the payment";
  // An offer made before a payment elsewhere: the control still says 10000 and is pressed.
  h->Get<Text>("Canvas/Unlock/Price").text = "10000";
  // Calls the handler directly because the Unlock control is hidden while the week is out of
  // reach. The handler must check the stored balance again and not rely on what was on show.
  Binding(&Menu(), &MainMenuManager::UnlockButton).Invoke();
  EXPECT_EQ(Prefs::GetInt(keys::kCoins), 7000);
  EXPECT_EQ(Prefs::GetInt(keys::WeekUnlockedKey(2)), 0);
  EXPECT_TRUE(Shown("Canvas/OutOfCoins"));
  EXPECT_FALSE(Shown("Canvas/Unlock"));

  // The handler takes the price from the label's text, so text it cannot parse must be logged and
  // must end the purchase.
  h->Get<Text>("Canvas/Unlock/Price").text = "lots";
  Binding(&Menu(), &MainMenuManager::UnlockButton).Invoke();
  EXPECT_TRUE(Debug::Contains("is not a whole number"));
  EXPECT_EQ(Prefs::GetInt(keys::WeekUnlockedKey(2)), 0)
      << "a price that is not a number unlocks nothing";
}

TEST_F(StoryMenuTest, ACheapWeekCountsDownOneCoinAFrame) {
  // The first-run flag is stored as done; otherwise the set-up would replace the price of 10 with
  // 5000. A price of 10 gives a step of 1, so the label takes ten frames from 100 to 90.
  Boot({{keys::kGdprSet, "1"},
        {keys::kCoins, "100"},
        {keys::kWeekRunFirstTime, "1"},
        {keys::WeekPriceKey(1), "10"}});
  Open(kStoryModeScene);
  ShowWeek(1);
  h->Click("Canvas/Unlock");
  h->Seconds(0.5);
  EXPECT_EQ(Prefs::GetInt(keys::kCoins), 90);
  EXPECT_EQ(TextAt("Canvas/Coins"), "90");
  EXPECT_EQ(Debug::ErrorCount(), 0);
}

TEST_F(StoryMenuTest, ARewardedAdUnlocksTheWeekOnShowWithoutCoins) {
  Boot();
  Open(kStoryModeScene);
  ShowWeek(2);
  // The ad has to be ready and its outcome queued before the click, since a click with no ad ready
  // does nothing.
  WaitForRewardedAd();
  AdNetwork::Get().QueueOutcome(AdOutcome::Reward);
  h->Click("Canvas/TryOneTime");
  EXPECT_TRUE(AdNetwork::Get().Overlay().showing);
  WatchAd();
  EXPECT_EQ(Prefs::GetInt(keys::WeekUnlockedKey(2)), 1);
  // The 1000 coins are untouched and would not have covered week 2's 10000, so the unlock can only
  // come from the reward.
  EXPECT_EQ(Prefs::GetInt(keys::kCoins), 1000);
  EXPECT_TRUE(Shown("Canvas/Play"));
  EXPECT_FALSE(Shown("Canvas/Lock"));
  EXPECT_FALSE(Shown("Canvas/TryOneTime"));
  EXPECT_FALSE(Shown("Canvas/OutOfCoins"));
}

TEST_F(StoryMenuTest, WithNoAdReadyTryingChangesNothing) {
  // Set before Boot so that the ad network starts with nothing to offer.
  adSettings.fillRate = 0;
  Boot();
  Open(kStoryModeScene);
  ShowWeek(1);
  h->Click("Canvas/TryOneTime");
  // Leaves time for a late ad or a delayed unlock to show itself; neither may happen.
  h->Seconds(3);
  EXPECT_FALSE(AdNetwork::Get().Overlay().showing);
  EXPECT_EQ(Prefs::GetInt(keys::WeekUnlockedKey(1)), 0);
  EXPECT_TRUE(Shown("Canvas/TryOneTime"));
  EXPECT_TRUE(Shown("Canvas/Lock"));
}

TEST_F(StoryMenuTest, PlayWritesDiffAndModeAtOnceAndTheWeekTwoSecondsLaterThenLoadsTheSong) {
  // Week 4 is stored but the menu opens on week 0, so the change from 4 to 0 marks the moment the
  // week is written.
  Boot({{keys::kGdprSet, "1"}, {keys::kCoins, "1000"}, {keys::kWeek, "4"}});
  Open(kStoryModeScene);
  h->Click("Canvas/NextDiff");
  h->Click("Canvas/NextDiff");
  // Makes the stored difficulty differ from the one on show, so the 2 found after Play must have
  // come from the menu itself.
  Prefs::SetInt(keys::kDiff, 0);
  h->Click("Canvas/Play");
  EXPECT_EQ(Prefs::GetInt(keys::kDiff), 2) << "the difficulty on show, whatever was stored";
  EXPECT_EQ(Prefs::GetString(keys::kGameMode), modes::kStoryMode);
  EXPECT_TRUE(Shown("Canvas/LoadingPanel"));
  h->Seconds(1.9);
  EXPECT_EQ(Prefs::GetInt(keys::kWeek), 4);
  EXPECT_EQ(h->ActiveScene(), kStoryModeScene);
  // This brings the total to 2.05 s, just past the two-second wait, when the week is stored and
  // the song scene takes over.
  h->Seconds(0.15);
  EXPECT_EQ(Prefs::GetInt(keys::kWeek), 0);
  EXPECT_EQ(h->ActiveScene(), kGameplayScene);
}

TEST_F(StoryMenuTest, BackReturnsToModeSelect) {
  Boot();
  Open(kStoryModeScene);
  h->Click("Canvas/BackButton");
  // Read straight after the click: unlike Play, Back has no delay.
  EXPECT_EQ(h->ActiveScene(), kGameModesScene);
}

}  // namespace
}  // namespace arrowsong
