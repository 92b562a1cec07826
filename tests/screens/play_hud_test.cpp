// The play screen's read-outs through the harness: the score counts up to the points and no
// further, accuracy and progress follow the song, MISS comes for every counted miss and never for
// a ghost tap, the error bar keeps the last twenty presses, each judgement lights its lane in its
// own colour, the touch capsules show only while playing by touch, and the lane cover setting
// sets the columns' darkness.

#include <gtest/gtest.h>

#include "../gameplay/gameplay_fixture.hpp"
#include "art/art.hpp"
#include "content/settings.hpp"
#include "platform/core/input.hpp"
#include "platform/core/sprite.hpp"
#include "platform/core/ui.hpp"
#include "screens/play_hud.hpp"
#include "screens/ui_manager.hpp"

namespace arrowsong::testing {
namespace {

constexpr const char* kPanel = "Canvas/GamePlayPanel/";
constexpr const char* kLeftButton = "Canvas/GamePlayPanel/LaneButtons/Left";

class PlayHudTest : public GameplayTest {
 protected:
  PlayHud& hud() const { return h->Get<PlayHud>("Canvas/GamePlayPanel"); }
  std::string TextOf(const std::string& name) const {
    return h->Get<Text>(std::string(kPanel) + name).text;
  }
  bool MissShown() const { return h->Find("Popups/Miss")->activeSelf(); }
  // Taps on lanes 0-3 in turn, 0.5 s apart from 2 s on.
  static std::vector<Entry> Taps(int n) {
    std::vector<Entry> e;
    for (int i = 0; i < n; ++i) e.push_back({2000.0 + 500 * i, i % 4});
    return e;
  }
};

TEST_F(PlayHudTest, TheScoreCountsUpToThePointsAndAccuracyFollowsTheCounts) {
  OpenChart(Taps(3));
  RunToStart();
  h->Frames(1);
  EXPECT_EQ(TextOf("Score"), "0");
  EXPECT_EQ(TextOf("Accuracy"), "100.00%") << "nothing judged is nothing lost";
  TapAt(0, 2.0);
  h->Frames(1);
  const int points = gm()->scorer().points();
  ASSERT_EQ(points, kJudgements[0].points);
  EXPECT_GT(hud().shownScore(), 0) << "it starts counting at once";
  EXPECT_LT(hud().shownScore(), points) << "and counts up rather than jumping";
  h->Seconds(0.6);
  EXPECT_EQ(hud().shownScore(), points) << "and reaches the points";
  TapAt(1, 2.5 + kJudgements[1].maxErrorSeconds);  // a good hit, late
  TapAt(2, 3.0);
  h->Seconds(0.6);
  EXPECT_EQ(hud().shownScore(), gm()->scorer().points());
  EXPECT_EQ(TextOf("Score"), "800");
  EXPECT_EQ(TextOf("Accuracy"), FormatPercent(100 * (2 + kJudgements[1].accuracyWeight) / 3));
  // A press on an empty lane is a miss and costs accuracy.
  h->Press(3);
  h->Frames(1);
  h->Release(3);
  h->Frames(1);
  EXPECT_EQ(TextOf("Accuracy"), FormatPercent(100 * (2 + kJudgements[1].accuracyWeight) / 4));
}

TEST_F(PlayHudTest, TheTitleIsTheSongsNameBesideItsDifficulty) {
  Choice c;
  c.mode = modes::kFreePlay;
  c.freePlaySong = kFreeHolds;
  c.diff = 2;
  Open(c);
  RunToStart();
  h->Frames(1);
  EXPECT_EQ(TextOf("SongName"), "FIXTURE HOLDS");
  EXPECT_EQ(TextOf("Difficulty"), "HARD");
  EXPECT_EQ(TextOf("RivalSide"), "RIVAL");
  EXPECT_EQ(TextOf("PlayerSide"), "YOU");
}

TEST_F(PlayHudTest, ProgressFillsAsTheSongPlays) {
  OpenChart(Taps(1), {}, 20);
  RunToStart();
  auto& fill = h->Get<Image>(std::string(kPanel) + "Progress/Done");
  EXPECT_LT(fill.fillAmount, 0.02f);
  RunToSongTime(5);
  h->Frames(1);
  EXPECT_NEAR(fill.fillAmount, 5.0 / 20, 0.01);
  RunToSongTime(15);
  h->Frames(1);
  EXPECT_NEAR(fill.fillAmount, 15.0 / 20, 0.01);
}

// Every counted miss shows MISS for a moment; a ghost tap counts nothing and shows nothing.
TEST_F(PlayHudTest, MissShowsForAPassedNoteAndAnUnwantedPressButNotAGhostTap) {
  struct Case {
    const char* what;
    int ghostTapping;
    bool pressEmptyLane;  // else the first note is let pass
    bool shown;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"a press on an empty lane", 0, true, true},
           {"a ghost tap", 1, true, false},
           {"a note let pass", 0, false, true},
           {"a note let pass, ghost tapping on", 1, false, true},
       }) {
    SCOPED_TRACE(c.what);
    Choice choice;
    choice.prefs = {{std::string(settings::Of(settings::Id::GhostTapping).key), c.ghostTapping}};
    OpenChart({{2000, 0}, {4000, 1}}, choice);
    RunToStart();
    const int missed = gm()->scorer().totalMissed;
    if (c.pressEmptyLane) {
      RunToSongTime(1.0);
      h->Press(2);
      h->Frames(1);
      h->Release(2);
    } else {
      RunToSongTime(2.0 + kHitWindowHalfSeconds + 0.05);
    }
    h->Frames(1);
    EXPECT_EQ(MissShown(), c.shown);
    EXPECT_EQ(gm()->scorer().totalMissed > missed, c.shown);
    if (!c.shown) continue;
    // It goes by itself, or at once when a judgement takes its place.
    h->Seconds(PlayHud::kMissSeconds + 0.05);
    EXPECT_FALSE(MissShown());
    h->Press(2);
    h->Frames(1);
    h->Release(2);
    ASSERT_EQ(MissShown(), c.ghostTapping == 0);
    TapAt(1, 4.0);
    h->Frames(1);
    EXPECT_FALSE(MissShown()) << "the judgement replaces it";
  }
}

TEST_F(PlayHudTest, TheErrorBarKeepsTheLastTwentyPressesWhereTheirErrorsPutThem) {
  OpenChart(Taps(25));
  RunToStart();
  auto& bar = h->Get<PlayHud>("Canvas/GamePlayPanel");
  ASSERT_TRUE(h->Find(std::string(kPanel) + "HitErrorBar")->activeSelf()) << "on by default";
  std::vector<double> errors;
  for (int i = 0; i < 25; ++i) {
    // From 80 ms early to 88 ms late, in 7 ms steps.
    const double error = -0.08 + 0.007 * i;
    errors.push_back(error);
    TapAt(i % 4, 2.0 + 0.5 * i + error);
  }
  h->Frames(1);
  ASSERT_EQ(gm()->scorer().judgedNotes.size(), 25u);
  int shown = 0;
  for (int i = 0; i < HitErrorScale::kTicks + 5; ++i) {
    GameObject* tick = h->Find(std::string(kPanel) + "HitErrorBar/Tick" + std::to_string(i));
    if (i >= HitErrorScale::kTicks) {
      EXPECT_EQ(tick, nullptr);
      continue;
    }
    ASSERT_NE(tick, nullptr);
    if (!tick->activeSelf()) continue;
    ++shown;
    // Tick 0 is the newest press, tick 19 the twentieth newest.
    const double error = errors[errors.size() - 1 - static_cast<size_t>(i)];
    EXPECT_NEAR(tick->GetComponent<RectTransform>()->anchoredPosition.x,
                error * 1000 / HitErrorScale::kRangeMs * bar.errorBarHalfWidth, 0.7)
        << "tick " << i;
  }
  EXPECT_EQ(shown, HitErrorScale::kTicks);
  EXPECT_EQ(HitErrorScale::Place(-0.5), -1.0f) << "a press off the scale sits at its edge";
  EXPECT_EQ(HitErrorScale::Place(0.2), 1.0f);

  Choice off;
  off.prefs = {{std::string(settings::Of(settings::Id::HitErrorBar).key), 0}};
  OpenChart(Taps(1), off);
  RunToStart();
  h->Frames(1);
  EXPECT_FALSE(h->Find(std::string(kPanel) + "HitErrorBar")->activeSelf()) << "switched off";
}

TEST_F(PlayHudTest, EachJudgementLightsItsLaneInItsOwnColour) {
  OpenChart(Taps(2));
  RunToStart();
  auto glow = [&](int lane) -> SpriteRenderer& {
    return *receptor(lane).transform().Find("Glow")->gameObject()->GetComponent<SpriteRenderer>();
  };
  auto burst = [&](int lane) -> Transform& { return *receptor(lane).transform().Find("Juicy"); };
  EXPECT_FALSE(glow(0).enabled());
  TapAt(0, 2.0);  // perfect
  const Color perfect = glow(0).color;
  EXPECT_TRUE(glow(0).enabled());
  EXPECT_FLOAT_EQ(perfect.r, art::JudgementColor(0).r);
  EXPECT_FLOAT_EQ(perfect.g, art::JudgementColor(0).g);
  TapAt(1, 2.5 + 0.15);  // bad
  EXPECT_FLOAT_EQ(glow(1).color.g, art::JudgementColor(2).g);
  EXPECT_GT(burst(0).localScale.x, burst(1).localScale.x) << "a better hit bursts bigger";
  h->Seconds(PlayHud::kGlowSeconds + 0.05);
  EXPECT_FALSE(glow(0).enabled()) << "the glow fades away";
}

TEST_F(PlayHudTest, TouchCapsulesShowOnlyWhilePlayingByTouch) {
  OpenChart(Taps(1));
  RunToStart();
  auto& capsule = h->Get<Image>(kLeftButton);
  h->PressKey("Down");
  EXPECT_FALSE(hud().capsulesShown());
  EXPECT_EQ(capsule.color.a, 0) << "playing by keys: no capsules under the receptors";
  // A finger on the lane: the capsules come back, and the lane still takes presses.
  const int missed = gm()->scorer().totalMissed;
  Input::QueuePointer(true, h->ScreenPointOf(kLeftButton), 7);
  h->Frames(1);
  Input::QueuePointer(false, h->ScreenPointOf(kLeftButton), 7);
  h->Frames(1);
  EXPECT_TRUE(hud().capsulesShown());
  EXPECT_GT(capsule.color.a, 0);
  EXPECT_EQ(gm()->scorer().totalMissed, missed + 1) << "the touch was a press of the lane";
  h->PressKey("Pad A");
  EXPECT_FALSE(hud().capsulesShown()) << "nor while playing by pad";
}

TEST_F(PlayHudTest, LaneCoverSetsHowDarkTheColumnsAre) {
  for (int cover : {0, 25, 100}) {
    Choice c;
    c.prefs = {{std::string(settings::Of(settings::Id::LaneCover).key), cover}};
    OpenChart(Taps(1), c);
    h->Frames(1);
    for (int lane = 0; lane < 4; ++lane)
      EXPECT_FLOAT_EQ(receptor(lane)
                          .transform()
                          .Find("Column")
                          ->gameObject()
                          ->GetComponent<SpriteRenderer>()
                          ->color.a,
                      cover / 100.0f)
          << "cover " << cover << ", lane " << lane;
  }
  OpenChart(Taps(1));
  h->Frames(1);
  EXPECT_FLOAT_EQ(
      receptor(0).transform().Find("Column")->gameObject()->GetComponent<SpriteRenderer>()->color.a,
      settings::Of(settings::Id::LaneCover).def / 100.0f);
}

}  // namespace
}  // namespace arrowsong::testing
