// Presses: hits and misses, their counters and bar steps, the judgement word, keys and buttons.

#include <gtest/gtest.h>

#include "art/art.hpp"
#include "gameplay/arrow_button_controller.hpp"
#include "gameplay/output_compliment.hpp"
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
  float before = gm()->score;
  input().PressLane(2);
  EXPECT_EQ(gm()->totalMissed, 1);
  EXPECT_NEAR(gm()->score - before, 0.02f, 1e-5);
  EXPECT_EQ(receptor(2).animC->lastPlayed(), "up press");
  EXPECT_EQ(bf().lastPlayed(), "BF NOTE UP MISS");
  EXPECT_FALSE(receptor(2).isUserHolding);

  // Two presses in one open window: two hits, two judgements, -0.08 in all.
  RunToSongTime(3.85);  // the two 4000 ms notes of lane 2 entered at 3.8 s
  ASSERT_TRUE(receptor(2).collided);
  before = gm()->score;
  input().PressLane(2);
  input().PressLane(2);
  EXPECT_EQ(gm()->totalClicked, 2);
  EXPECT_EQ(gm()->perfectShot + gm()->goodShot + gm()->badShot, 2);
  EXPECT_NEAR(gm()->score - before, -0.08f, 1e-5);
  EXPECT_EQ(gm()->totalMissed, 1);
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
  EXPECT_TRUE(receptor(2).collided);
  // Each pop-up removes itself after its short display; the template stays.
  h->Seconds(0.6);
  EXPECT_EQ(Popups(), 0);
  EXPECT_TRUE(h->Find("Popups/Compliment"));

  // Just after the window closed the press is a miss, though the note is still close.
  RunToSongTime(4.25);
  ASSERT_FALSE(receptor(2).collided);
  input().PressLane(2);
  EXPECT_EQ(gm()->totalMissed, 2);
  EXPECT_EQ(gm()->totalClicked, 2);
}

TEST_F(InputTest, JudgementWordTable) {
  OpenFree(kFreeRules);
  RunToStart();
  struct Case {
    const char* word;
    int perfect, good, bad;
    const char* picture;
  };
  const Case cases[] = {
      {"Perfect", 1, 0, 0, "perfect"},
      {"PERFECT", 1, 0, 0, "perfect"},
      {"perfectly good", 1, 0, 0, "perfect"},
      {"Good", 0, 1, 0, "good"},
      {"GOOD", 0, 1, 0, "good"},
      {"Bad", 0, 0, 1, "bad"},
      {"", 0, 0, 1, "bad"},
      {"Okay", 0, 0, 1, "bad"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    const int p = gm()->perfectShot, g = gm()->goodShot, b = gm()->badShot;
    gm()->cmp = c.word;
    gm()->ShowCompliment();
    EXPECT_EQ(gm()->perfectShot - p, c.perfect);
    EXPECT_EQ(gm()->goodShot - g, c.good);
    EXPECT_EQ(gm()->badShot - b, c.bad);
    EXPECT_EQ(gm()->outputSpriteRenderer->sprite, art::Judgement(c.picture));
    EXPECT_EQ(gm()->cmp, c.word);  // a hit does not change the word
  }
}

TEST_F(InputTest, ZonesSetTheWordInUpperCase) {
  OpenFree(kFreeRules);
  RunToStart();
  // The 1000 ms note passes its lane's zones on the way in: the last one is "Perfect".
  ASSERT_TRUE(h->RunUntil([&] { return receptor(0).collided; }, 3.0));
  EXPECT_EQ(gm()->cmp, "PERFECT");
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
  EXPECT_EQ(gm()->totalMissed, 2);
  // Holding a key does not repeat.
  h->Frames(5);
  EXPECT_EQ(gm()->totalMissed, 2);
  h->Release(0);
  h->Release(3);
  h->Frames(1);

  // A finger on the down lane's button.
  h->Click(kLaneButtonPaths[1]);
  EXPECT_EQ(gm()->totalMissed, 3);
  EXPECT_EQ(bf().lastPlayed(), "BF NOTE DOWN MISS");
}

}  // namespace
}  // namespace arrowsong::testing
