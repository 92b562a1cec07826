// The results card beyond the reward: the song and its difficulty, score, combo, early and late,
// the error's mean and spread, the new best, and controls that close up when one is gone.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "content/player_songs.hpp"
#include "content/progress_store.hpp"
#include "platform/core/ui.hpp"
#include "screens/result_figures.hpp"
#include "screens_fixture.hpp"

namespace arrowsong::testing {
namespace {

using namespace ui_paths;

class ResultsCardTest : public ScreensTest {
 protected:
  // Four judged presses: perfect early, good early, bad late, perfect late.
  void JudgeFourPresses() {
    Scorer& s = gm()->scorer();
    s.Judge(0, 1.0, -0.030);
    s.Judge(1, 1.5, -0.060);
    s.Judge(2, 2.0, 0.120);
    s.Judge(3, 2.5, 0.010);
  }
  float CentreY(const std::string& path) const {
    const Rect r = h->Find(path)->GetComponent<RectTransform>()->ScreenRect();
    return r.y + r.height / 2;
  }
};

TEST_F(ResultsCardTest, TheCardNamesTheSongAndShowsScoreComboTimingAndSpread) {
  Choice hard;
  hard.diff = kDiffHard;
  Open(hard);
  RunToStart();
  JudgeFourPresses();
  EndSong(0.2f);
  ASSERT_TRUE(Active(kWinPanel));
  const std::string card = "Canvas/WinPanel/Card/";
  EXPECT_EQ(TextAt(card + "SongTitle"), gm()->title());
  EXPECT_FALSE(gm()->title().empty());
  // The fixture content has no week names: the week goes by its number.
  EXPECT_EQ(TextAt(card + "Difficulty"), "HARD  \u00b7  WEEK 0");
  EXPECT_EQ(TextAt(card + "Score"), "900");  // 300 + 200 + 100 + 300
  EXPECT_EQ(TextAt(card + "MaxCombo"), "Max combo : 4");
  EXPECT_EQ(TextAt(card + "Early"), "Early : 1");  // the perfect ones lean neither way
  EXPECT_EQ(TextAt(card + "Late"), "Late : 1");
  // Errors -30, -60, +120, +10 ms: mean +10, deviations -40, -70, +110, 0.
  EXPECT_EQ(TextAt(card + "MeanError"), "Mean +10.0 ms");
  EXPECT_EQ(TextAt(card + "ErrorSpread"), "SD 68.2 ms");
  EXPECT_EQ(TextAt(card + "Grade"), gm()->scorer().grade());
  EXPECT_NE(h->Get<Image>(card + "Grade/Badge").sprite, nullptr);
  EXPECT_NE(h->Get<Image>(card + "TimingGraph").sprite, nullptr);
  EXPECT_NE(h->Get<Image>(card + "ErrorHistogram").sprite, nullptr);
  EXPECT_FALSE(Active(card + "NewBest")) << "a first play has no best to beat";
}

TEST_F(ResultsCardTest, NewBestShowsOnlyWhenAnEarlierBestScoreIsBeaten) {
  struct Case {
    const char* name;
    std::optional<int> earlier;
    bool shown;
  };
  const Case cases[] = {{"no earlier best", std::nullopt, false},
                        {"beaten", 500, true},
                        {"equalled", 900, false},
                        {"not reached", 2000, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Open(Choice{});
    RunToStart();
    const std::string key = keys::BestScoreKey(gm()->title(), 0);
    Prefs::DeleteKey(key);
    if (c.earlier) Prefs::SetInt(key, *c.earlier);
    JudgeFourPresses();
    EndSong(0.8f);  // a loss keeps its best as well
    ASSERT_TRUE(Active(kLosePanel));
    EXPECT_EQ(Active("Canvas/LosePanel/Card/NewBest"), c.shown);
    EXPECT_EQ(Prefs::GetInt(key), std::max(900, c.earlier.value_or(0)));
  }
}

// A play at 1.5x says its rate beside the difficulty, and is a new best only against the bests of
// 1.5x: those of 1.0x are neither compared nor touched.
TEST_F(ResultsCardTest, APlayAtAnotherRateSaysItAndKeepsItsOwnBests) {
  Choice fast;
  fast.rate = 1.5;
  Open(fast);
  RunToStart();
  const std::string title = gm()->title();
  const std::string normalKey = keys::BestScoreKey(title, 0);
  const std::string fastKey = keys::BestScoreKey(title, 0, 150);
  Prefs::SetInt(normalKey, 2000);
  Prefs::SetInt(fastKey, 500);
  JudgeFourPresses();
  EndSong(0.8f);
  ASSERT_TRUE(Active(kLosePanel));
  EXPECT_EQ(TextAt("Canvas/LosePanel/Card/Difficulty"), "NORMAL 1.5x  \u00b7  WEEK 0");
  EXPECT_TRUE(Active("Canvas/LosePanel/Card/NewBest"));
  EXPECT_EQ(Prefs::GetInt(fastKey), 900);
  EXPECT_EQ(Prefs::GetInt(normalKey), 2000);
  EXPECT_EQ(Prefs::GetInt(keys::BestComboKey(title, 0, 150)), 4);
  EXPECT_FALSE(Prefs::Find(keys::BestComboKey(title, 0)).has_value());
}

TEST_F(ResultsCardTest, AClaimedRewardLeavesNoGapTheControlsBelowMoveUp) {
  OpenWithAds(Choice{});
  RunToStart();
  RunToAdsReady();
  EndSong(0.2f, 250);
  RunPastAd();
  const float claimY = CentreY(kWinClaim), nextY = CentreY(kWinNext);
  const float replayY = CentreY(kWinReplay);
  const float cardHeight =
      h->Find("Canvas/WinPanel/Card")->GetComponent<RectTransform>()->ScreenRect().height;
  ASSERT_GT(claimY, nextY);
  ASSERT_TRUE(h->RunUntil([] { return AdNetwork::Get().IsRewardedAdReady(kRewardedUnit); }, 5));
  h->Click(kWinClaim);
  ASSERT_TRUE(h->RunUntil([&] { return !Active(kWinClaim); }, kAdLength + 1));
  h->Frames(1);
  EXPECT_FLOAT_EQ(CentreY(kWinNext), claimY) << "next takes the claim's place";
  EXPECT_FLOAT_EQ(CentreY(kWinReplay), replayY + (claimY - nextY));
  EXPECT_FLOAT_EQ(
      h->Find("Canvas/WinPanel/Card")->GetComponent<RectTransform>()->ScreenRect().height,
      cardHeight - (claimY - nextY));
}

TEST(ResultFiguresTest, ScoresReadWithThousandsAndErrorsWithTheirSign) {
  EXPECT_EQ(ScoreText(0), "0");
  EXPECT_EQ(ScoreText(999), "999");
  EXPECT_EQ(ScoreText(1000), "1,000");
  EXPECT_EQ(ScoreText(1234567), "1,234,567");
  EXPECT_EQ(FormatMs(3.25), "+3.3 ms");
  EXPECT_EQ(FormatMs(-0.44), "-0.4 ms");
  EXPECT_EQ(FormatMs(-0.04), "0.0 ms");
  EXPECT_EQ(FormatMs(12.34, false), "12.3 ms");
  EXPECT_EQ(CutTitle("Short", 10), "Short");
  EXPECT_EQ(CutTitle("A title far too long", 10), "A title...");
  // Never inside a character of more than one byte.
  EXPECT_EQ(CutTitle("abcdef\xc3\xa9gh", 10), "abcdef\xc3\xa9gh");
  EXPECT_EQ(CutTitle("abcdef\xc3\xa9ghijk", 10), "abcdef...");
}

}  // namespace
}  // namespace arrowsong::testing
