// Replays of real plays: every press of a play is recorded and judged again to the same counts,
// a watched replay plays the song with those presses, a changed chart is refused, the lane mods
// move the notes, and a song's own offset moves its judging.

#include <gtest/gtest.h>

#include "app/replay_commands.hpp"
#include "content/chart.hpp"
#include "content/progress_store.hpp"
#include "content/replay.hpp"
#include "content/song_reader.hpp"
#include "gameplay/replay_judge.hpp"
#include "gameplay_fixture.hpp"
#include "platform/core/ui.hpp"
#include "screens/ui_manager.hpp"

namespace arrowsong::testing {
namespace {

constexpr const char* kWatchWin = "Canvas/WinPanel/Card/WatchReplayButton";
constexpr const char* kOffsetWin = "Canvas/WinPanel/Card/SongOffsetButton";

// A short chart and a play of it with known presses: what each press comes to is in `Play`.
const std::vector<Entry> kChart = {
    {2500, 0}, {3000, 1}, {3500, 2}, {4000, 3}, {4500, 0}, {5000, 1, 400}, {5500, 2},
};

class ReplayPlayTest : public GameplayTest {
 protected:
  // Presses as a player would: one before the song starts, a perfect, a good (early), a bad, a
  // press on an empty lane, a perfect, a note left alone, a hold struck on time and let go early,
  // and a bad at the window's very edge.
  void Play() {
    ASSERT_FALSE(gm()->flow().started);
    lanes().PressLane(2);
    lanes().ReleaseLane(2);
    RunToStart();
    TapAt(0, 2.510);
    TapAt(1, 2.940);
    TapAt(2, 3.650);
    TapAt(3, 3.700);
    TapAt(3, 4.020);
    RunToSongTime(5.0);
    lanes().PressLaneAt(1, StampOf(5.0));
    RunToSongTime(5.2);
    lanes().ReleaseLaneAt(1, StampOf(5.2));
    TapAt(2, 5.700);
    ASSERT_TRUE(RunToEnd(40));
  }
  std::string Text(const std::string& path) const {
    return h->Find(path)
        ->transform.Find("Text")
        ->gameObject()
        ->GetComponent<arrowsong::Text>()
        ->text;
  }
};

TEST_F(ReplayPlayTest, AScriptedPlayIsJudgedAgainToTheSameCountsAndPresses) {
  OpenChart(kChart);
  Play();
  const auto replay = gm()->lastReplay();
  ASSERT_TRUE(replay);
  const ReplayTally expected{3, 1, 2, 3, 3, 3 * 300 + 200 + 2 * 100, AccuracyPercent(3, 1, 2, 3)};
  EXPECT_EQ(gm()->scorer().Tally(), expected);
  EXPECT_EQ(replay->tally, expected);
  EXPECT_EQ(replay->title, "Own Chart");
  EXPECT_EQ(replay->mode, Replay::Mode::FreePlay);
  EXPECT_EQ(replay->song, kFreeRules);
  EXPECT_TRUE(replay->won);
  // Eight presses in the order played, each with its release but the one before the start.
  ASSERT_EQ(replay->events.size(), 15u);
  EXPECT_EQ(replay->events[0].kind, ReplayEvent::Kind::Press);
  EXPECT_FALSE(replay->events[0].clockRunning);
  EXPECT_EQ(replay->events[1].lane, 0);
  EXPECT_NEAR(replay->events[1].songTime, 2.510, 1e-9);

  // Judged again from the file's bytes, without playing.
  const Replay decoded = DecodeReplay(EncodeReplay(*replay));
  const Song& song = *gm()->songReader->actualSong;
  EXPECT_EQ(Rejudge(PlayedNotes(song, decoded), decoded), expected);

  // A chart whose notes changed since is refused, not judged.
  Root changed = ReadChart(
      R"({"song": {"song": "Own Chart", "notes": [{"mustHitSection": true, "sectionNotes": )"
      R"([[2500,0,0],[3010,1,0],[3500,2,0],[4000,3,0],[4500,0,0],[5000,1,400],[5500,2,0]]}]}})");
  EXPECT_THROW(PlayedNotes(changed.song, decoded), ReplayError);
}

TEST_F(ReplayPlayTest, APressHandledAfterItsNoteWasMissedIsJudgedAgainAsItWasJudged) {
  // A press stamped inside a note's window but handled only after the window closed (a late
  // event): the note was missed by then, so the press hit nothing, and so it stays.
  OpenChart({{2500, 0}, {3000, 0}});
  RunToStart();
  RunToSongTime(2.75);
  lanes().PressLaneAt(0, StampOf(2.65));
  lanes().ReleaseLaneAt(0, StampOf(2.66));
  TapAt(0, 3.0);
  ASSERT_TRUE(RunToEnd(40));
  const Replay& r = *gm()->lastReplay();
  EXPECT_EQ(r.tally.perfect, 1);
  EXPECT_EQ(r.tally.miss, 2);
  EXPECT_EQ(Rejudge(PlayedNotes(*gm()->songReader->actualSong, r), r), r.tally);
}

TEST_F(ReplayPlayTest, ANoteFallenOffTheScreenIsStillInItsWindowAndMissedAfterIt) {
  // At the fastest fall, drawn half a second late, a note leaves the screen before its window
  // closes: it may still be struck late, and one left alone is a miss.
  Choice fast;
  fast.prefs = {{"settings/scrollSpeed", 40}, {"settings/visualOffsetMs", 500}};
  OpenChart({{2500, 0}, {3000, 1}}, fast);
  RunToStart();
  TapAt(0, 2.69);
  ASSERT_TRUE(RunToEnd(40));
  EXPECT_EQ(gm()->scorer().badShot, 1);
  EXPECT_EQ(gm()->scorer().missedNotes, 1);
  const Replay& r = *gm()->lastReplay();
  EXPECT_EQ(Rejudge(PlayedNotes(*gm()->songReader->actualSong, r), r), r.tally);
}

TEST_F(ReplayPlayTest, APlayAtAnyRateIsRecordedWithItsRateAndWatchedToTheSameCounts) {
  for (double rate : {0.5, 1.5, 2.0}) {
    SCOPED_TRACE(rate);
    Choice c;
    c.rate = rate;
    OpenChart(kChart, c);
    Play();
    const auto replay = gm()->lastReplay();
    ASSERT_TRUE(replay);
    EXPECT_EQ(replay->rate, rate);
    EXPECT_EQ(replay->tally.perfect, 3);
    EXPECT_EQ(Rejudge(PlayedNotes(*gm()->songReader->actualSong, *replay), *replay), replay->tally);
    HandSongChoice(SongChoice::Watching(replay));
    h->engine().LoadSceneNow(kGameplaySceneName);
    RunToStart();
    EXPECT_EQ(gm()->clock().rate(), rate);
    ASSERT_TRUE(RunToEnd(60));
    EXPECT_EQ(gm()->scorer().Tally(), replay->tally);
  }
}

TEST_F(ReplayPlayTest, APracticePlayIsRecordedAsOneAndJudgedAgainAlike) {
  Choice c;
  c.beforeLoad = [] {
    SongChoice practice = SongChoice::FreePlay(kFreeRules, 0);
    practice.options.practice = true;
    practice.options.startSeconds = 3.2;
    HandSongChoice(practice);
  };
  OpenChart(kChart, c);
  RunToStart();
  ASSERT_TRUE(gm()->practice());
  TapAt(2, 3.5);
  TapAt(3, 4.0);
  ASSERT_TRUE(RunToEnd(40));
  const auto replay = gm()->lastReplay();
  ASSERT_TRUE(replay);
  EXPECT_TRUE(replay->practice);
  EXPECT_EQ(replay->tally.perfect, 2);
  const Song& song = *gm()->songReader->actualSong;
  EXPECT_EQ(Rejudge(PlayedNotes(song, *replay), *replay), replay->tally);
  // A loop brings its notes round again: such a play is refused rather than judged wrongly.
  Replay looped = *replay;
  looped.loops = 2;
  EXPECT_THROW(PlayedNotes(song, looped), ReplayError);
}

TEST_F(ReplayPlayTest, AWatchedReplayPlaysThePressesAndNeitherPaysNorRecords) {
  OpenChart(kChart);
  Play();
  const auto replay = gm()->lastReplay();
  const std::vector<Judgement> played = gm()->scorer().judgedNotes;
  const int coins = Prefs::GetInt(keys::kCoins);
  const auto best = Prefs::Find(keys::BestScoreKey("Own Chart", 0));
  ASSERT_TRUE(h->Find(kWatchWin)->activeInHierarchy());
  h->Click(kWatchWin);
  h->Frames(2);
  ASSERT_TRUE(gm() && gm()->watching());
  RunToStart();
  // The player's own presses are not taken while the replay plays.
  RunToSongTime(3.3);
  lanes().PressLaneAt(2, StampOf(3.5));
  ASSERT_TRUE(RunToEnd(40));
  EXPECT_EQ(gm()->scorer().Tally(), replay->tally);
  ASSERT_EQ(gm()->scorer().judgedNotes.size(), played.size());
  for (size_t i = 0; i < played.size(); ++i) {
    EXPECT_EQ(gm()->scorer().judgedNotes[i].lane, played[i].lane);
    EXPECT_EQ(gm()->scorer().judgedNotes[i].errorSeconds, played[i].errorSeconds);
  }
  EXPECT_EQ(Prefs::GetInt(keys::kCoins), coins);
  EXPECT_EQ(Prefs::Find(keys::BestScoreKey("Own Chart", 0)), best);
  EXPECT_FALSE(gm()->lastReplay());
  EXPECT_FALSE(h->Find(kWatchWin)->activeSelf());
  EXPECT_FALSE(h->Find("Canvas/WinPanel/Card/ClaimButton")->activeSelf());
}

TEST_F(ReplayPlayTest, VerifyPassesTheRecordedPlayAndFailsAChangedChartOrTally) {
  OpenChart(kChart);
  Play();
  const auto replay = gm()->lastReplay();
  const std::filesystem::path dir = assets_ / "data";
  const std::filesystem::path file = dir / "play.replay";
  WriteReplayFile(file, *replay);
  std::ostringstream out;
  EXPECT_EQ(ReplayVerifyCommand(dir, assets_, file.string(), out), 0) << out.str();
  EXPECT_NE(out.str().find("ok: Perfect 3, Good 1, Bad 2, Miss 3"), std::string::npos) << out.str();

  // Tallies that are not what the presses earn.
  Replay wrong = *replay;
  wrong.tally.perfect += 1;
  WriteReplayFile(file, wrong);
  out.str("");
  EXPECT_EQ(ReplayVerifyCommand(dir, assets_, file.string(), out), 1) << out.str();
  EXPECT_NE(out.str().find("differently"), std::string::npos) << out.str();

  // The chart edited after the play.
  WriteReplayFile(file, *replay);
  std::ofstream(assets_ / "Songs/Rules/rules.json")
      << R"({"song": {"song": "Own Chart", "notes": [{"mustHitSection": true, "sectionNotes": )"
      << R"([[2500,0,0],[3000,1,0]]}], "bpm": 120, "speed": 1.0}})";
  out.str("");
  EXPECT_EQ(ReplayVerifyCommand(dir, assets_, file.string(), out), 1) << out.str();
  EXPECT_NE(out.str().find("the chart has changed"), std::string::npos) << out.str();

  // A damaged file is refused with a message.
  std::string bytes = EncodeReplay(*replay);
  bytes[bytes.size() / 2] ^= 0x40;
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
  out.str("");
  EXPECT_EQ(ReplayVerifyCommand(dir, assets_, file.string(), out), 2) << out.str();
  EXPECT_NE(out.str().find("damaged"), std::string::npos) << out.str();
}

TEST_F(ReplayPlayTest, MirrorAndShuffleMoveTheNotesAndAreRecorded) {
  struct Case {
    int mirror, shuffle;
  };
  for (const Case c : {Case{1, 0}, Case{0, 1}, Case{1, 1}}) {
    SCOPED_TRACE(std::to_string(c.mirror) + " " + std::to_string(c.shuffle));
    Choice choice;
    choice.prefs = {{"settings/mirror", c.mirror}, {"settings/shuffle", c.shuffle}};
    OpenChart({{2500, 0}, {2600, 1}, {2700, 2}, {2800, 3}}, choice);
    RunToStart();
    const LaneMods mods = gm()->choice.options.mods;
    EXPECT_EQ(mods.mirror, c.mirror == 1);
    EXPECT_EQ(mods.shuffle, c.shuffle == 1);
    if (c.shuffle) EXPECT_NE(mods.shuffleSeed, 0u);
    const std::array<int, 4> map = LaneMap(mods);
    RunToSongTime(2.45);
    for (int lane = 0; lane < 4; ++lane) {
      FallingNote* next = receptor(map[lane]).NextNote();
      ASSERT_TRUE(next);
      EXPECT_NEAR(next->chartTime, 2.5 + 0.1 * lane, 1e-6);
    }
    for (int lane = 0; lane < 4; ++lane) TapAt(map[lane], 2.5 + 0.1 * lane);
    ASSERT_TRUE(RunToEnd(40));
    EXPECT_EQ(gm()->scorer().perfectShot, 4);
    ASSERT_TRUE(gm()->lastReplay());
    EXPECT_EQ(gm()->lastReplay()->mods, mods);
    const Replay& r = *gm()->lastReplay();
    EXPECT_EQ(Rejudge(PlayedNotes(*gm()->songReader->actualSong, r), r), r.tally);
  }
}

TEST_F(ReplayPlayTest, ASongsOwnOffsetMovesItsJudgingAndTheResultsProposeIt) {
  std::vector<Entry> chart;
  for (int i = 0; i < 12; ++i) chart.push_back({2500.0 + 250 * i, i % 4});
  // Every press 24 ms late: the results propose +24 ms for this song.
  OpenChart(chart);
  RunToStart();
  const double stampAtStart = Engine::Get().audio().Now() - SongTime();
  for (const Entry& e : chart) TapAt(e.lane, e.timeMs / 1000 + 0.024);
  ASSERT_TRUE(RunToEnd(40));
  EXPECT_NEAR(gm()->scorer().timingMeanMs(), 24, 1e-6);
  ASSERT_TRUE(h->Find(kOffsetWin)->activeInHierarchy());
  EXPECT_EQ(Text(kOffsetWin), "OFFSET +24 ms");
  h->Click(kOffsetWin);
  EXPECT_EQ(song_offset::Get("Own Chart"), 24);
  EXPECT_EQ(Text(kOffsetWin), "KEPT +24 ms");

  // Played again with the song's offset: the same moments on the audio clock are on time.
  const int kept = song_offset::Get("Own Chart");
  OpenChart(chart, Choice{.prefs = {{keys::SongOffsetKey("Own Chart"), kept}}});
  RunToStart();
  EXPECT_EQ(gm()->songOffsetMs(), 24);
  const double stampNow = Engine::Get().audio().Now() - SongTime();
  // Same virtual clocks: the song's time 0 falls 24 ms later on the device's clock.
  EXPECT_NEAR(stampNow - stampAtStart, 0.024, 1e-9);
  for (const Entry& e : chart) {
    RunToSongTime(e.timeMs / 1000);
    lanes().PressLaneAt(e.lane, stampAtStart + e.timeMs / 1000 + 0.024);
  }
  ASSERT_TRUE(RunToEnd(40));
  EXPECT_EQ(gm()->scorer().perfectShot, 12);
  EXPECT_NEAR(gm()->scorer().timingMeanMs(), 0, 1e-6);
  ASSERT_TRUE(gm()->lastReplay());
  EXPECT_EQ(gm()->lastReplay()->songOffsetMs, 24);
  EXPECT_FALSE(h->Find(kOffsetWin)->activeSelf());
}

}  // namespace
}  // namespace arrowsong::testing
