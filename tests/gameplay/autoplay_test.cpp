// The autoplay bot plays fixture songs through the lane handlers, and the report records them.

#include <gtest/gtest.h>

#include "app/autoplay.hpp"
#include "app/song_report.hpp"
#include "gameplay_fixture.hpp"

namespace arrowsong::testing {
namespace {

class AutoplayTest : public GameplayTest {
 protected:
  void TearDown() override {
    EnableAutoplay(false);
    ClearSongReports();
    GameplayTest::TearDown();
  }
};

TEST_F(AutoplayTest, WinsEveryFixtureSongWithEveryNoteHitOnTime) {
  struct Case {
    const char* name;
    Choice choice;
    int notes;
  };
  Choice tap, holds, second;
  holds.week = 1;
  second.storySong = 1;
  const Case cases[] = {
      {"taps, week 0", tap, 8}, {"holds, week 1", holds, 9}, {"second song", second, 4}};
  // Pressed at the note's own time: only rounding is left.
  const double tolerance = 1e-3;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearSongReports();
    InstallSongReport();
    Open(c.choice);
    EnableAutoplay(true);
    ASSERT_TRUE(RunToEnd(30)) << LogText();
    ASSERT_EQ(SongReportCount(), 1u);
    const nlohmann::json r = SongReports()[0];
    EXPECT_EQ(r["result"], "win");
    EXPECT_EQ(r["notesCreated"], c.notes);
    EXPECT_EQ(r["totalClicked"], c.notes);
    EXPECT_EQ(r["totalMissed"], 0);
    EXPECT_EQ(r["timedNotes"], c.notes);
    EXPECT_LE(r["timingMaxAbsMs"].get<double>(), tolerance);
    EXPECT_LT(r["score"].get<double>(), 0.5);
    EXPECT_EQ(r["perfectShot"].get<int>() + r["goodShot"].get<int>() + r["badShot"].get<int>(),
              c.notes);
    EnableAutoplay(false);
  }
}

TEST_F(AutoplayTest, PressesEachNoteOfAFastStreamAtItsOwnTime) {
  // Lane 1 has notes 0.3 s apart; lane 4 entries make nothing to press.
  OpenFree(kFreeRules);
  EnableAutoplay(true);
  RunToStart();
  RunToSongTime(7);
  EXPECT_EQ(gm()->scorer().totalClicked, 6);
  EXPECT_EQ(gm()->scorer().perfectShot, 6);
  EXPECT_EQ(gm()->scorer().totalMissed, 0);
  EXPECT_LT(gm()->scorer().timingMaxAbsMs(), 1e-3);
  // Off: nothing presses any more.
  EnableAutoplay(false);
  const int clicked = gm()->scorer().totalClicked;
  h->Seconds(1);
  EXPECT_EQ(gm()->scorer().totalClicked, clicked);
}

}  // namespace
}  // namespace arrowsong::testing
