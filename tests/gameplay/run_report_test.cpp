// A headless run with --autoplay and --report: the song is played, the run stops at its end, and
// the report lists it. The script line "autoplay on|off" drives the same bot.

#include <gtest/gtest.h>

#include <fstream>

#include <unistd.h>

#include "../support/harnesses.hpp"
#include "app/autoplay.hpp"
#include "app/run.hpp"
#include "app/script.hpp"
#include "app/song_report.hpp"
#include "gameplay_fixture.hpp"

namespace arrowsong::testing {
namespace {

class RunReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSharedState();
    InstallGameplayAutomation();
    InstallSongReport();  // other tests clear the controller's listener
    ClearSongReports();
  }
  void TearDown() override {
    EnableAutoplay(false);
    ClearSongReports();
    ResetSharedState(false);
  }
};

TEST_F(RunReportTest, AutoplayedRunStopsAfterTheSongAndReportsIt) {
  const auto dir =
      std::filesystem::temp_directory_path() / ("arrowsong_run_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  RunOptions o;
  o.headless = true;
  o.assets = FixtureAssets();
  o.dataDir = dir / "data";
  o.startScene = kGameplaySceneName;
  o.sets = {{"gamemode", "storymode"}, {"Week", "1"}, {"diff", "0"}};
  o.report = dir / "report.json";
  o.extra = {"--autoplay"};
  ASSERT_EQ(RunHeadless(o), 0);
  std::ifstream in(o.report);
  const nlohmann::json report = nlohmann::json::parse(in);
  ASSERT_EQ(report["songs"].size(), 1u);
  const auto& song = report["songs"][0];
  for (const char* key :
       {"mode", "week", "diff", "songIndex", "title", "result", "score", "totalArrows",
        "totalClicked", "totalMissed", "perfectShot", "goodShot", "badShot", "notesCreated",
        "cuesPlayed", "songSeconds", "timingMeanAbsMs", "timingMaxAbsMs"})
    EXPECT_TRUE(song.contains(key)) << key;
  EXPECT_EQ(song["mode"], "storymode");
  EXPECT_EQ(song["week"], 1);
  EXPECT_EQ(song["title"], "Fixture Holds");
  EXPECT_EQ(song["result"], "win");
  EXPECT_EQ(song["totalClicked"], 9);
  // Stopped at the end decision: the 9 s vocal track, plus the 1 s start.
  EXPECT_LT(report["frames"].get<double>(), 11 * 60.0) << report.dump();
  std::filesystem::remove_all(dir);
}

TEST_F(RunReportTest, ScriptLineSwitchesTheBot) {
  HarnessOptions o;
  o.assets = FixtureAssets();
  Harness h(std::move(o));
  ScriptRunner runner(h);
  EXPECT_TRUE(runner.Run(ParseScript("autoplay on\n")).ok);
  EXPECT_TRUE(AutoplayEnabled());
  EXPECT_TRUE(runner.Run(ParseScript("autoplay off\n")).ok);
  EXPECT_FALSE(AutoplayEnabled());
  EXPECT_THROW(runner.Run(ParseScript("autoplay maybe\n")), ScriptSyntaxError);
}

}  // namespace
}  // namespace arrowsong::testing
