// Every built-in chart is playable: the autoplay bot wins it hitting every note, and a player who
// never presses loses it.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "../support/harnesses.hpp"
#include "app/autoplay.hpp"
#include "app/harness.hpp"
#include "app/song_report.hpp"
#include "content/progress_store.hpp"
#include "gameplay/game_manager.hpp"
#include "platform/core/log.hpp"
#include "platform/data/prefs.hpp"

namespace arrowsong {
namespace {

// Plays charts through a headless-style run of the real scene and judges each from the one report
// it leaves. The fixture picks the chart through preferences and the story place, then PlayToEnd
// loads the scene and waits for the flow to stop. Those choices, and autoplay where wanted, must
// be in place before PlayToEnd. A second fixture reuses all this with no input over a smaller set
// of charts.
struct Chart {
  int week, song, diff;
};

// GoogleTest needs each name unique within its suite, and diff indexes kDiff, so it must stay 0 to
// 2: {2, 1, 0} gives "week2_song1_normal".
std::string Name(const ::testing::TestParamInfo<Chart>& info) {
  static constexpr const char* kDiff[] = {"normal", "easy", "hard"};
  return "week" + std::to_string(info.param.week) + "_song" + std::to_string(info.param.song) +
         "_" + kDiff[info.param.diff];
}

class CataloguePlayTest : public ::testing::TestWithParam<Chart> {
 protected:
  void SetUp() override {
    ResetSharedState();
    HarnessOptions o;
    o.assets = std::filesystem::path(ARROWSONG_BINARY).parent_path() / "assets";
    h = std::make_unique<Harness>(std::move(o));
    Prefs::SetString(keys::kGameMode, modes::kStoryMode);
    Prefs::SetInt(keys::kWeek, GetParam().week);
    Prefs::SetInt(keys::kDiff, GetParam().diff);
    StoryPlace() = GetParam().song;
    ClearSongReports();
    InstallSongReport();
  }
  void TearDown() override {
    // Runs even after a fatal assertion, so a test that turned autoplay on can't leave it on for
    // an idle test in the same process.
    EnableAutoplay(false);
    ClearSongReports();
    h.reset();
    ResetSharedState(false);
  }
  // Gives null unless exactly one report was recorded, so callers check for null before reading
  // fields.
  nlohmann::json PlayToEnd() {
    h->engine().LoadSceneNow("Prototype_Protrait");
    // The instance is tested first because the condition may be polled while no manager exists.
    const bool ended = h->RunUntil(
        [] { return GameManager::instance && GameManager::instance->flow().stopped; }, 150);
    EXPECT_TRUE(ended);
    EXPECT_EQ(Debug::ErrorCount(), 0);
    return SongReportCount() == 1 ? SongReports()[0] : nlohmann::json();
  }
  std::unique_ptr<Harness> h;
};

TEST_P(CataloguePlayTest, AutoplayWinsWithEveryNoteHit) {
  EnableAutoplay(true);
  const nlohmann::json r = PlayToEnd();
  ASSERT_FALSE(r.is_null());
  EXPECT_EQ(r["result"], "win");
  EXPECT_GT(r["notesCreated"].get<int>(), 0);
  EXPECT_EQ(r["totalClicked"], r["notesCreated"]);
  EXPECT_EQ(r["totalMissed"], 0);
  EXPECT_EQ(r["missedNotes"], 0);
  // Pressed at each note's own time: nearly all perfect, and none judged more than 5 ms off.
  EXPECT_GE(r["perfectShot"].get<int>(), 0.95 * r["totalClicked"].get<int>());
  EXPECT_LE(r["timingMaxAbsMs"].get<double>(), 5.0);
  EXPECT_GT(r["songSeconds"].get<double>(), 50.0) << "won by the track ending, not cut short";
}

// 6 weeks of 3 songs at 3 difficulties make 54 charts.
std::vector<Chart> AllCharts() {
  std::vector<Chart> charts;
  for (int week = 0; week < 6; ++week)
    for (int song = 0; song < 3; ++song)
      for (int diff = 0; diff < 3; ++diff) charts.push_back({week, song, diff});
  return charts;
}
INSTANTIATE_TEST_SUITE_P(EveryChart, CataloguePlayTest, ::testing::ValuesIn(AllCharts()), Name);

// A separate suite name lets the idle test take its own parameters instead of all of AllCharts.
class CatalogueIdleTest : public CataloguePlayTest {};

TEST_P(CatalogueIdleTest, NoInputLoses) {
  const nlohmann::json r = PlayToEnd();
  ASSERT_FALSE(r.is_null());
  EXPECT_EQ(r["result"], "lose");
  EXPECT_EQ(r["totalClicked"], 0);
}

// Difficulty stays 0, so each of the 18 songs is idled through once.
std::vector<Chart> NormalCharts() {
  std::vector<Chart> charts;
  for (int week = 0; week < 6; ++week)
    for (int song = 0; song < 3; ++song) charts.push_back({week, song, 0});
  return charts;
}
INSTANTIATE_TEST_SUITE_P(EverySong, CatalogueIdleTest, ::testing::ValuesIn(NormalCharts()), Name);

}  // namespace
}  // namespace arrowsong
