// Presses: hits and misses, their counters and bar steps, the judgement word, keys and buttons.

#include <gtest/gtest.h>

#include "art/art.hpp"
#include "gameplay/arrow_button_controller.hpp"
#include "gameplay/output_compliment.hpp"
#include "gameplay/song_screens.hpp"
#include "gameplay_fixture.hpp"
#include "platform/core/input.hpp"
#include "platform/core/sprite.hpp"
#include "platform/core/ui.hpp"

namespace arrowsong::testing {
namespace {

class InputTest : public GameplayTest {
 protected:
  ArrowButtonController& input() { return h->Get<ArrowButtonController>("Input"); }
  Animator& bf() { return *input().bfAnimC; }
  int Popups() const {
    int n = 0;
    for (Transform* t : h->Find("Popups")->transform.children())
      if (t->gameObject()->activeSelf()) ++n;
    return n;
  }
};

TEST_F(InputTest, HitsAndMissesCountAndMoveTheBar) {
  OpenFree(kFreeRules);
  RunToStart();
  h->Frames(1);
  // No note anywhere near lane 2: a miss.
  float before = gm()->scorer().bar;
  input().PressLane(2);
  EXPECT_EQ(gm()->scorer().totalMissed, 1);
  EXPECT_NEAR(gm()->scorer().bar - before, 0.02f, 1e-5);
  EXPECT_EQ(receptor(2).animC->lastPlayed(), "up press");
  EXPECT_EQ(bf().lastPlayed(), "BF NOTE UP MISS");
  EXPECT_FALSE(receptor(2).isUserHolding);

  // Two presses while two notes are in reach: two hits, two judgements, -0.08 in all.
  RunToSongTime(3.85);  // the two 4000 ms notes of lane 2, 0.15 s away
  ASSERT_TRUE(receptor(2).collided);
  before = gm()->scorer().bar;
  input().PressLane(2);
  input().PressLane(2);
  EXPECT_EQ(gm()->scorer().totalClicked, 2);
  EXPECT_EQ(gm()->scorer().perfectShot + gm()->scorer().goodShot + gm()->scorer().badShot, 2);
  EXPECT_NEAR(gm()->scorer().bar - before, -0.08f, 1e-5);
  // The 1000 ms note of lane 0 went by unpressed: a missed note, counted with the misses.
  EXPECT_EQ(gm()->scorer().missedNotes, 1);
  EXPECT_EQ(gm()->scorer().totalMissed, 2);
  EXPECT_EQ(receptor(2).animC->lastPlayed(), "up confirm");
  EXPECT_EQ(receptor(2).animC_juicy->lastPlayed(), "JUICY");
  EXPECT_EQ(bf().lastPlayed(), "BF NOTE UP");
  EXPECT_TRUE(receptor(2).isUserHolding);
  EXPECT_TRUE(receptor(2).confirmed);
  EXPECT_EQ(Popups(), 1) << "the second judgement takes the first one's place";
  // Release clears the two flags only.
  input().ReleaseLane(2);
  EXPECT_FALSE(receptor(2).isUserHolding);
  EXPECT_FALSE(receptor(2).confirmed);
  // Each pop-up removes itself after its short display; the template stays.
  h->Seconds(0.6);
  EXPECT_EQ(Popups(), 0);
  EXPECT_TRUE(h->Find("Popups/Compliment"));

  // Both struck: a press inside their windows finds nothing left.
  RunToSongTime(4.05);
  ASSERT_FALSE(receptor(2).collided);
  input().PressLane(2);
  EXPECT_EQ(gm()->scorer().totalMissed, 3);
  EXPECT_EQ(gm()->scorer().totalClicked, 2);
}

// Each row of the table is counted and pictured as itself: a press's result carries its row, so
// no word is read back to find out what was struck.
TEST_F(InputTest, EachJudgementIsCountedAndPicturedByItsRow) {
  OpenFree(kFreeRules);
  RunToStart();
  struct Case {
    double errorSeconds;
    int perfect, good, bad;
    const char* picture;
  };
  const Case cases[] = {
      {0.0, 1, 0, 0, "perfect"}, {-0.045, 1, 0, 0, "perfect"}, {0.046, 0, 1, 0, "good"},
      {-0.09, 0, 1, 0, "good"},  {0.091, 0, 0, 1, "bad"},      {-0.2, 0, 0, 1, "bad"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.errorSeconds);
    Scorer& score = gm()->scorer();
    const int p = score.perfectShot, g = score.goodShot, b = score.badShot;
    const Judgement j = score.Judge(2, 3.0, c.errorSeconds);
    EXPECT_EQ(j.lane, 2);
    EXPECT_EQ(j.noteTime, 3.0);
    EXPECT_EQ(j.errorSeconds, c.errorSeconds);
    EXPECT_EQ(score.perfectShot - p, c.perfect);
    EXPECT_EQ(score.goodShot - g, c.good);
    EXPECT_EQ(score.badShot - b, c.bad);
    EXPECT_EQ(gm()->outputSpriteRenderer->sprite, art::Judgement(c.picture));
    ASSERT_TRUE(score.lastJudgement());
    EXPECT_EQ(score.lastJudgement()->row, j.row);
  }
}

TEST_F(InputTest, OnePopUpAtATimeWithItsTimingAndTheCombo) {
  OpenChart({{2000, 0}, {2100, 1}, {2200, 2}, {2300, 3}});
  RunToStart();
  TapAt(0, 2.0);
  EXPECT_EQ(gm()->uiManager->comboCounter->text, "");
  TapAt(1, 2.1 - 0.012);
  EXPECT_EQ(Popups(), 1);
  EXPECT_EQ(gm()->uiManager->judgementTiming->text, "EARLY 12 ms");
  EXPECT_EQ(gm()->uiManager->comboCounter->text, "COMBO 2");
  TapAt(2, 2.2 + 0.06);
  ASSERT_TRUE(gm()->scorer().lastJudgement());
  EXPECT_STREQ(gm()->scorer().lastJudgement()->row->word, "Good");
  EXPECT_EQ(gm()->uiManager->judgementTiming->text, "LATE 60 ms");
  EXPECT_EQ(gm()->uiManager->comboCounter->text, "COMBO 3");
  // The 2300 ms note passes: the combo starts again.
  RunToSongTime(2.6);
  EXPECT_EQ(gm()->scorer().combo, 0);
  EXPECT_EQ(gm()->scorer().maxCombo, 3);
  EXPECT_EQ(gm()->uiManager->comboCounter->text, "");
  // The timing line goes with its pop-up.
  h->Seconds(0.6);
  EXPECT_EQ(Popups(), 0);
  EXPECT_FALSE(gm()->uiManager->judgementTiming->gameObject()->activeSelf());
}

TEST_F(InputTest, KeysAndTouchesAreJudgedAtTheirOwnStampsNotAtTheFrame) {
  OpenChart({{2000, 0}, {2500, 1}, {3000, 3}});
  RunToStart();
  // A key that went down just after the note's time, read by a frame 14 ms later.
  RunToSongTime(2.0);
  const double keyStamp = StampOf(2.002);
  h->Frames(1);
  Input::QueueKey(Key::LeftArrow, true, keyStamp);
  h->Frames(1);
  EXPECT_EQ(gm()->scorer().perfectShot, 1);
  EXPECT_NEAR(gm()->scorer().lastErrorMs(), 2, 1e-6);
  Input::QueueKey(Key::LeftArrow, false, StampOf(2.05));
  // A finger on the down lane's button, stamped when it touched.
  RunToSongTime(2.5);
  const double touch = StampOf(2.497);
  h->Frames(1);
  Input::QueuePointer(true, h->ScreenPointOf(kLaneButtonPaths[1]), Input::kMouse, touch);
  h->Frames(1);
  Input::QueuePointer(false, h->ScreenPointOf(kLaneButtonPaths[1]), Input::kMouse, StampOf(2.55));
  h->Frames(1);
  EXPECT_EQ(gm()->scorer().perfectShot, 2);
  EXPECT_NEAR(gm()->scorer().lastErrorMs(), -3, 1e-6);
  // Two keys read in one frame are handled in the order they happened.
  RunToSongTime(2.9);
  Input::QueueKey(Key::RightArrow, true, StampOf(3.01));
  Input::QueueKey(Key::UpArrow, true, StampOf(2.99));
  h->Frames(1);
  const auto& history = bf().playHistory();
  ASSERT_GE(history.size(), 2u);
  EXPECT_EQ(history[history.size() - 2], "BF NOTE UP MISS");
  EXPECT_EQ(history.back(), "BF NOTE RIGHT");
}

TEST_F(InputTest, KeysAndLaneButtonsGoThroughTheHandlers) {
  OpenFree(kFreeRules);
  RunToStart();
  h->Frames(1);
  // Left and right in one frame: left is handled first.
  h->Press(0);
  h->Press(3);
  h->Frames(1);
  const auto& history = bf().playHistory();
  ASSERT_GE(history.size(), 2u);
  EXPECT_EQ(history[history.size() - 2], "BF NOTE LEFT MISS");
  EXPECT_EQ(history.back(), "BF NOTE RIGHT MISS");
  EXPECT_EQ(gm()->scorer().totalMissed, 2);
  // Holding a key does not repeat.
  h->Frames(5);
  EXPECT_EQ(gm()->scorer().totalMissed, 2);
  h->Release(0);
  h->Release(3);
  h->Frames(1);

  // A finger on the down lane's button.
  h->Click(kLaneButtonPaths[1]);
  EXPECT_EQ(gm()->scorer().totalMissed, 3);
  EXPECT_EQ(bf().lastPlayed(), "BF NOTE DOWN MISS");
}

}  // namespace
}  // namespace arrowsong::testing
