// The report's songs entry lists every judged press: its lane, its note's chart time and its error,
// and the list agrees with the counts beside it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "../gameplay/gameplay_fixture.hpp"
#include "app/song_report.hpp"
#include "content/song_reader.hpp"

namespace arrowsong::testing {
namespace {

constexpr Key kLaneKeys[4] = {Key::LeftArrow, Key::DownArrow, Key::UpArrow, Key::RightArrow};

TEST(SongReport, ListsEachJudgedPressWithItsLaneChartTimeAndError) {
  ResetSharedState();
  InstallSongReport();
  ClearSongReports();
  HarnessOptions o;
  o.assets = FixtureAssets();
  Harness h(std::move(o));
  Prefs::SetString(keys::kGameMode, modes::kStoryMode);
  Prefs::SetInt(keys::kWeek, 0);
  Prefs::SetInt(keys::kDiff, 0);
  h.engine().LoadSceneNow(kGameplaySceneName);
  ASSERT_TRUE(
      h.RunUntil([] { return GameManager::instance && GameManager::instance->gameStarted; }, 10));
  GameManager& gm = *GameManager::instance;

  struct Press {
    double time;
    int lane;
    double release;
  };
  std::vector<Press> presses;
  for (const Note& section : ChartSections(*gm.songReader->actualSong)) {
    if (!IsPlayerSection(section)) continue;
    for (const auto& e : SectionEntries(section)) {
      const int lane = static_cast<int>(e.at(1));
      if (lane < 0 || lane > 3) continue;
      const double t = e.at(0) / 1000.0;
      presses.push_back({t, lane, t + std::max(0.1, e.at(2) / 1000.0)});
    }
  }
  std::sort(presses.begin(), presses.end(),
            [](const Press& a, const Press& b) { return a.time < b.time; });
  ASSERT_GE(presses.size(), 4u);

  // Every press about 30 ms late, read at its frame (no stamp of its own): the error the game
  // judges is then this frame's song time less the note's time, which the test sees too.
  constexpr double kLate = 0.030;
  std::map<double, double> expectedMs;  // chart time -> error
  size_t next = 0;
  struct Held {
    double until;
    int lane;
  };
  std::vector<Held> held;
  while (!gm.stopGame && h.seconds() < 60) {
    const double now = gm.songTime() + 1.0 / 60;  // the coming frame's song time, near enough
    // Releases first: a lane pressed again in this frame was let go in an earlier one.
    for (auto it = held.begin(); it != held.end();)
      if (it->until <= now) {
        Input::QueueKey(kLaneKeys[it->lane], false);
        it = held.erase(it);
      } else {
        ++it;
      }
    std::vector<double> pressedNow;
    for (; next < presses.size() && presses[next].time + kLate <= now; ++next) {
      Input::QueueKey(kLaneKeys[presses[next].lane], true);
      held.push_back({presses[next].release + kLate, presses[next].lane});
      pressedNow.push_back(presses[next].time);
    }
    h.Frames(1);
    for (double t : pressedNow) expectedMs[t] = (gm.songTime() - t) * 1000;
  }
  ASSERT_EQ(next, presses.size());
  ASSERT_EQ(SongReportCount(), 1u);
  const nlohmann::json song = SongReports()[0];
  const nlohmann::json& notes = song["notes"];
  ASSERT_EQ(notes.size(), presses.size()) << song.dump();
  EXPECT_EQ(notes.size(), song["timedNotes"].get<size_t>());
  std::map<std::string, int> byJudgement;
  double maxAbs = 0;
  for (size_t i = 0; i < notes.size(); ++i) {
    SCOPED_TRACE(i);
    const nlohmann::json& n = notes[i];
    EXPECT_EQ(n["lane"], presses[i].lane);
    EXPECT_NEAR(n["chartTime"].get<double>(), presses[i].time, 1e-9);
    const double error = n["errorMs"].get<double>();
    EXPECT_NEAR(error, expectedMs.at(presses[i].time), 0.01);
    EXPECT_GE(error, kLate * 1000 - 0.01);
    ++byJudgement[n["judgement"].get<std::string>()];
    maxAbs = std::max(maxAbs, std::abs(error));
  }
  EXPECT_EQ(byJudgement["PERFECT"], song["perfectShot"].get<int>());
  EXPECT_EQ(byJudgement["GOOD"], song["goodShot"].get<int>());
  EXPECT_EQ(byJudgement["BAD"], song["badShot"].get<int>());
  EXPECT_NEAR(maxAbs, song["timingMaxAbsMs"].get<double>(), 1e-9);
  ClearSongReports();
  ResetSharedState(false);
}

}  // namespace
}  // namespace arrowsong::testing
