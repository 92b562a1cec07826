// The report's songs entry lists every judged press: its lane, its note's chart time and its error,
// and the list agrees with the counts beside it.

#include <gtest/gtest.h>

#include <map>

#include "../gameplay/gameplay_fixture.hpp"
#include "app/song_report.hpp"

namespace arrowsong::testing {
namespace {

// Plays a chart with one press per note at a chosen timing error, then holds the report's song
// entry against the same table that drove the presses. The reports are reached through free
// functions and outlive a fixture, so they are cleared both before and after the test. Without
// that, a song left by an earlier run would break the count of one.
class SongReportTest : public GameplayTest {
 protected:
  void SetUp() override {
    GameplayTest::SetUp();
    InstallSongReport();
    ClearSongReports();
  }
  void TearDown() override {
    ClearSongReports();
    GameplayTest::TearDown();
  }
};

TEST_F(SongReportTest, ListsEachJudgedPressWithItsLaneChartTimeAndError) {
  struct Press {
    double chartMs;
    int lane;
    double offsetMs;  // negative early
    const char* judgement;
  };
  const std::vector<Press> presses = {
      {1000, 0, 0, "PERFECT"}, {1500, 1, 30, "PERFECT"}, {2000, 2, -60, "GOOD"},
      {2500, 3, 120, "BAD"},   {3000, 1, -150, "BAD"},   {3500, 2, 44, "PERFECT"},
      {4000, 0, -89, "GOOD"},
  };
  std::vector<Entry> chart;
  for (const Press& p : presses) chart.push_back({p.chartMs, p.lane});
  chart.push_back({4500, 3});  // left to go by: missed, so not in the list
  OpenChart(chart, {}, 6);
  RunToStart();
  // Milliseconds become seconds here: the note at 2000 with error -60 is tapped at 1.94. The
  // results are compared by index, so the table has to stay in playing order.
  for (const Press& p : presses) TapAt(p.lane, (p.chartMs + p.offsetMs) / 1000);
  ASSERT_TRUE(RunToEnd());

  ASSERT_EQ(SongReportCount(), 1u);
  const nlohmann::json song = SongReports()[0];
  const nlohmann::json& notes = song["notes"];
  ASSERT_EQ(notes.size(), presses.size()) << song.dump();
  std::map<std::string, int> byJudgement;
  for (size_t i = 0; i < presses.size(); ++i) {
    SCOPED_TRACE(i);
    const nlohmann::json& n = notes[i];
    EXPECT_EQ(n["lane"], presses[i].lane);
    EXPECT_NEAR(n["chartTime"].get<double>(), presses[i].chartMs / 1000, 1e-9);
    EXPECT_NEAR(n["errorMs"].get<double>(), presses[i].offsetMs, 0.01);
    EXPECT_EQ(n["judgement"], presses[i].judgement);
    ++byJudgement[n["judgement"].get<std::string>()];
  }
  EXPECT_EQ(song["timedNotes"], notes.size());
  EXPECT_EQ(byJudgement["PERFECT"], song["perfectShot"].get<int>());
  EXPECT_EQ(byJudgement["GOOD"], song["goodShot"].get<int>());
  EXPECT_EQ(byJudgement["BAD"], song["badShot"].get<int>());
  EXPECT_EQ(song["missedNotes"], 1);
  // The largest error is the early press at -150, so this also shows that the sign is dropped: a
  // signed maximum would give 120.
  EXPECT_NEAR(song["timingMaxAbsMs"].get<double>(), 150, 0.01);
}

}  // namespace
}  // namespace arrowsong::testing
