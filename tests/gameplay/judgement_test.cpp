// Judgement by time: each press against its own note by its own error, every note with its own
// window, notes placed by time on any screen shape, frame rate and scroll speed, and the offsets.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <map>
#include <string>
#include <thread>

#include <unistd.h>

#include "content/progress_store.hpp"
#include "content/settings.hpp"
#include "gameplay/judgement.hpp"
#include "gameplay/song_screens.hpp"
#include "gameplay_fixture.hpp"
#include "platform/core/camera.hpp"
#include "platform/data/resources.hpp"

namespace arrowsong::testing {
namespace {

class JudgementTest : public GameplayTest {
 protected:
  int Hits() const {
    return gm()->scorer().perfectShot + gm()->scorer().goodShot + gm()->scorer().badShot;
  }
  FallingNote* NoteOf(int lane) const { return receptor(lane).NextNote(); }
  // Where the note's centre is above its receptor's, in world units.
  float Above(const FallingNote& note) const {
    return note.transform().position().y - receptor(note.lane).transform().position().y;
  }
  std::map<std::string, int> stored_;
};

TEST_F(JudgementTest, ThePressErrorPicksTheWordAtEveryWindowEdge) {
  struct Case {
    double errorMs;
    const char* word;  // nullptr: no note in reach, a miss
    const char* timing;
  };
  const Case cases[] = {
      {-201, nullptr, ""},          {-200, "Bad", "EARLY 200 ms"}, {-91, "Bad", "EARLY 91 ms"},
      {-90, "Good", "EARLY 90 ms"}, {-46, "Good", "EARLY 46 ms"},  {-45, "Perfect", "EARLY 45 ms"},
      {0, "Perfect", "0 ms"},       {45, "Perfect", "LATE 45 ms"}, {46, "Good", "LATE 46 ms"},
      {90, "Good", "LATE 90 ms"},   {91, "Bad", "LATE 91 ms"},     {200, "Bad", "LATE 200 ms"},
      {201, nullptr, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.errorMs);
    OpenChart({{3000, 1}});
    RunToStart();
    RunToSongTime(2.7);
    lanes().PressLaneAt(1, StampOf(3.0 + c.errorMs / 1000));
    if (!c.word) {
      EXPECT_EQ(Hits(), 0);
      EXPECT_EQ(gm()->scorer().totalMissed, 1);
      continue;
    }
    EXPECT_EQ(Hits(), 1);
    EXPECT_EQ(gm()->scorer().totalMissed, 0);
    ASSERT_TRUE(gm()->scorer().lastJudgement());
    EXPECT_STREQ(gm()->scorer().lastJudgement()->row->word, c.word);
    EXPECT_NEAR(gm()->scorer().lastErrorMs(), c.errorMs, 1e-6);
    EXPECT_EQ(gm()->uiManager->judgementTiming->text, c.timing);
  }
}

TEST_F(JudgementTest, SameLaneStreamsNeverCloseEachOthersWindows) {
  for (int gapMs : {100, 150, 200, 300, 400, 450}) {
    for (int lateMs : {0, 30, 60}) {
      SCOPED_TRACE(std::to_string(gapMs) + " ms apart, pressed " + std::to_string(lateMs) +
                   " ms late");
      std::vector<Entry> stream;
      for (int i = 0; i < 12; ++i) stream.push_back({2500.0 + i * gapMs, 2});
      OpenChart(stream);
      RunToStart();
      for (const Entry& e : stream) TapAt(2, (e.timeMs + lateMs) / 1000);
      h->Seconds(0.5);
      EXPECT_EQ(gm()->scorer().totalClicked, 12);
      EXPECT_EQ(gm()->scorer().totalMissed, 0);
      EXPECT_EQ(lateMs < 45 ? gm()->scorer().perfectShot : gm()->scorer().goodShot, 12);
      EXPECT_NEAR(gm()->scorer().timingMaxAbsMs(), lateMs, 1e-6);
    }
  }
}

TEST_F(JudgementTest, AStruckNoteIsJudgedOnceAndAPassedNoteCountsOnceAsAMiss) {
  OpenChart({{3000, 0}, {4000, 0}});
  RunToStart();
  TapAt(0, 3.0);
  // A second press inside the first note's window finds nothing left to strike.
  lanes().PressLaneAt(0, StampOf(3.05));
  EXPECT_EQ(gm()->scorer().perfectShot, 1);
  EXPECT_EQ(gm()->scorer().totalClicked, 1);
  EXPECT_EQ(gm()->scorer().totalMissed, 1);
  EXPECT_EQ(gm()->scorer().combo, 0);
  EXPECT_EQ(gm()->scorer().maxCombo, 1);
  // The 4000 ms note passes unpressed: one missed note, counted when its window closes.
  RunToSongTime(4.19);
  EXPECT_EQ(gm()->scorer().missedNotes, 0);
  RunToSongTime(4.25);
  EXPECT_EQ(gm()->scorer().missedNotes, 1);
  EXPECT_EQ(gm()->scorer().totalMissed, 2);
  h->Seconds(3);
  EXPECT_EQ(gm()->scorer().missedNotes, 1);
  EXPECT_EQ(LiveNotes(), 0);  // struck at once, passed ones once below the screen
}

TEST_F(JudgementTest, GhostTappingMakesAPressWithNoNoteCostNothing) {
  for (int ghost : {0, 1}) {
    SCOPED_TRACE(ghost);
    Choice c;
    c.prefs = {{std::string(settings::Of(settings::Id::GhostTapping).key), ghost}};
    OpenChart({{3000, 0}}, c);
    RunToStart();
    RunToSongTime(1.0);
    const float bar = gm()->scorer().bar;
    lanes().PressLaneAt(3, StampOf(1.0));
    EXPECT_EQ(gm()->scorer().totalMissed, ghost ? 0 : 1);
    EXPECT_NEAR(gm()->scorer().bar - bar, ghost ? 0.0f : 0.02f, 1e-5);
    // A note in reach is struck either way.
    TapAt(0, 3.0);
    EXPECT_EQ(gm()->scorer().perfectShot, 1);
  }
}

TEST_F(JudgementTest, NotesArePlacedByTimeAndAnEarlyEntryEntersPartWayDown) {
  OpenChart({{500, 0}, {3000, 3}});
  RunToStart();
  h->Frames(1);
  FallingNote* early = NoteOf(0);
  ASSERT_NE(early, nullptr);
  const float speed = spawner().fallSpeed(0);
  EXPECT_NEAR(Above(*early), (0.5 - SongTime()) * speed, 0.01);
  EXPECT_LT(Above(*early), 1372 * 0.5f);  // part-way down, not at the spawn row
  RunToSongTime(0.5);
  EXPECT_NEAR(Above(*early), 0, 0.01);
  TapAt(0, 0.5);
  EXPECT_EQ(gm()->scorer().perfectShot, 1);
  // A later note is made at the spawn row one lead time before its time.
  RunToSongTime(3.0 - ArrowSpawner::kNoteLeadSeconds);
  FallingNote* late = NoteOf(3);
  ASSERT_NE(late, nullptr);
  EXPECT_NEAR(late->transform().position().y, spawner().noteTemplates[3]->transform.position().y,
              speed / 60 + 0.01);
  RunToSongTime(3.0);
  EXPECT_NEAR(Above(*late), 0, 0.01);
}

TEST_F(JudgementTest, AnOnTimeTapIsPerfectOnEveryScreenShapeAndFrameRate) {
  struct Case {
    int w, h;
    double hz;
  };
  const Case cases[] = {{540, 960, 60},   {1080, 1920, 60}, {1080, 2340, 60}, {720, 1600, 60},
                        {1920, 1080, 60}, {1024, 768, 60},  {540, 960, 30},   {1080, 2340, 144}};
  float ratio = 0, sizeRatio = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " at " + std::to_string(c.hz));
    Choice choice;
    choice.screenWidth = c.w;
    choice.screenHeight = c.h;
    choice.frameSeconds = 1 / c.hz;
    OpenChart({{3000, 1}, {3000, 2}}, choice);
    RunToStart();
    RunToSongTime(2.99);
    FallingNote* note = NoteOf(1);
    ASSERT_NE(note, nullptr);
    EXPECT_NEAR(Above(*note), (3.0 - SongTime()) * spawner().fallSpeed(1), 0.05);
    TapAt(1, 3.0);
    EXPECT_EQ(gm()->scorer().perfectShot, 1);
    EXPECT_NEAR(gm()->scorer().lastErrorMs(), 0, 1e-6);
    // The playfield keeps its proportions: the fall from the spawn row measured in lane widths
    // and the note's size against the lanes' spacing are the same on every shape.
    const float spacing =
        receptor(2).transform().position().x - receptor(1).transform().position().x;
    const float fall = spawner().fallSpeed(1) * ArrowSpawner::kNoteLeadSeconds;
    const float noteScale = spawner().noteTemplates[1]->transform.localScale.x;
    if (ratio == 0) ratio = fall / spacing, sizeRatio = noteScale / spacing;
    EXPECT_NEAR(fall / spacing, ratio, 0.01f * ratio);
    EXPECT_NEAR(noteScale / spacing, sizeRatio, 0.01f * sizeRatio);
  }
}

TEST_F(JudgementTest, ScrollSpeedsChangeTheFallButNotTheTiming) {
  for (int tenths : {5, 10, 40}) {
    SCOPED_TRACE(tenths);
    Choice c;
    c.prefs = {{std::string(settings::Of(settings::Id::ScrollSpeed).key), tenths}};
    OpenChart({{5000, 0}}, c);
    RunToStart();
    const double lead = ArrowSpawner::kNoteLeadSeconds * 10.0 / tenths;
    EXPECT_NEAR(spawner().leadSeconds(), lead, 1e-6);
    RunToSongTime(5.0 - lead - 0.05);
    EXPECT_EQ(NoteOf(0), nullptr);
    RunToSongTime(5.0 - lead + 0.02);
    ASSERT_NE(NoteOf(0), nullptr);
    EXPECT_NEAR(Above(*NoteOf(0)), (5.0 - SongTime()) * spawner().fallSpeed(0), 0.05);
    TapAt(0, 5.0);
    EXPECT_EQ(gm()->scorer().perfectShot, 1);
  }
}

TEST_F(JudgementTest, TheAudioOffsetShiftsTheClockAndTheVisualOffsetOnlyTheDrawing) {
  Choice c;
  c.prefs = {{std::string(settings::Of(settings::Id::AudioOffsetMs).key), 30},
             {std::string(settings::Of(settings::Id::VisualOffsetMs).key), 50}};
  OpenChart({{3000, 0}}, c);
  RunToStart();
  RunToSongTime(2.0);
  // The sound reaches the ear 30 ms late: the clock reads the track's position less 30 ms.
  const double now = Engine::Get().audio().Now();
  EXPECT_NEAR(gm()->clock().SongTimeAt(now), gm()->instMusic->HeardTime(now) - 0.030, 1e-9);
  // The display shows 50 ms late: a note is drawn 50 ms further on than the clock.
  FallingNote* note = NoteOf(0);
  ASSERT_NE(note, nullptr);
  EXPECT_NEAR(Above(*note), (3.0 - (SongTime() + 0.050)) * spawner().fallSpeed(0), 0.05);
  TapAt(0, 3.0);
  EXPECT_EQ(gm()->scorer().perfectShot, 1);
  EXPECT_NEAR(gm()->scorer().lastErrorMs(), 0, 1e-6);
}

// The song's time at every rate: its clock runs that many song seconds a second, a press on time
// is Perfect with no error, one 40 ms early by the player's clock is 40 ms times the rate early in
// the song (its windows are the song's), notes are drawn from the song's time, and the player's
// offsets are the player's milliseconds.
TEST_F(JudgementTest, AtEveryRateTheClockWindowsAndDrawingFollowTheSongsTime) {
  for (double rate : {0.5, 0.75, 1.0, 1.5, 2.0}) {
    SCOPED_TRACE(rate);
    Choice c;
    c.rate = rate;
    c.prefs = {{std::string(settings::Of(settings::Id::AudioOffsetMs).key), 20},
               {std::string(settings::Of(settings::Id::VisualOffsetMs).key), 30}};
    OpenChart({{3000, 1}, {6000, 2}}, c);
    RunToStart();
    EXPECT_EQ(gm()->instMusic->speed, rate);
    RunToSongTime(2.4);
    const double song0 = SongTime(), real0 = Time::realtimeSinceStartup;
    h->Frames(12);
    EXPECT_NEAR((SongTime() - song0) / (Time::realtimeSinceStartup - real0), rate, 1e-6);
    const double now = Engine::Get().audio().Now();
    EXPECT_NEAR(gm()->clock().SongTimeAt(now), gm()->instMusic->HeardTime(now) - 0.020 * rate,
                1e-9);
    FallingNote* note = NoteOf(1);
    ASSERT_NE(note, nullptr);
    EXPECT_NEAR(Above(*note), (3.0 - (SongTime() + 0.030 * rate)) * spawner().fallSpeed(1), 0.05);

    TapAt(1, 3.0);
    EXPECT_EQ(gm()->scorer().perfectShot, 1);
    EXPECT_NEAR(gm()->scorer().lastErrorMs(), 0, 1e-6);

    RunToSongTime(5.8);
    lanes().PressLaneAt(2, StampOf(6.0) - 0.040);
    ASSERT_TRUE(gm()->scorer().lastJudgement());
    EXPECT_NEAR(gm()->scorer().lastErrorMs(), -40 * rate, 1e-6);
    EXPECT_EQ(gm()->scorer().lastJudgement()->row, JudgementFor(-0.040 * rate));
  }
}

TEST_F(JudgementTest, HoldsScoreWhenKeptDownAndKeysGetTheHoldLook) {
  OpenChart({{2500, 0, 1000}, {5000, 0, 1000}});
  RunToStart();
  // Kept down with the arrow key to the end.
  RunToSongTime(2.5);
  h->Press(0);
  h->Frames(1);
  EXPECT_EQ(gm()->scorer().perfectShot, 1);
  EXPECT_TRUE(receptor(0).needsHold());
  EXPECT_FLOAT_EQ(receptor(0).animC->GetFloat("motionT"), 0);
  RunToSongTime(3.6);
  EXPECT_EQ(gm()->scorer().holdsKept, 1);
  h->Release(0);
  h->Frames(1);
  EXPECT_FLOAT_EQ(receptor(0).animC->GetFloat("motionT"), 1);
  // Let go halfway: the head counted, the hold is dropped.
  TapAt(0, 5.0);
  h->Frames(2);
  EXPECT_EQ(gm()->scorer().perfectShot, 2);
  RunToSongTime(6.2);
  EXPECT_EQ(gm()->scorer().holdsKept, 1);
  EXPECT_EQ(gm()->scorer().holdsDropped, 1);
  EXPECT_EQ(LiveNotes(), 0);
}

TEST_F(JudgementTest, TheBestOfEachSongAndDifficultyIsKeptUnderKeysNoSongCanHave) {
  const std::vector<Entry> chart = {{1500, 0}, {2000, 1}, {2500, 2}};
  // (press offsets of the three notes in ms, or none to let a note pass)
  auto play = [&](std::vector<double> lateMs) {
    OpenChart(chart, Choice{}, 4);
    // Keep what the earlier plays stored: the store is in memory per scene here.
    for (const auto& [key, value] : stored_) Prefs::SetInt(key, value);
    RunToStart();
    for (size_t i = 0; i < chart.size(); ++i)
      if (lateMs[i] < 1e9) TapAt(chart[i].lane, chart[i].timeMs / 1000 + lateMs[i] / 1000);
    ASSERT_TRUE(RunToEnd(10));
    for (const char* what : {"score", "accuracy", "combo"}) {
      const std::string key = std::string("best/Own Chart/0/") + what;
      stored_[key] = Prefs::GetInt(key);
    }
  };
  play({0, 60, 1e10});  // perfect, good, then a miss
  EXPECT_EQ(stored_["best/Own Chart/0/score"], 300 + 200);
  EXPECT_EQ(stored_["best/Own Chart/0/accuracy"], std::lround((100 + 65) / 3.0 * 100));
  EXPECT_EQ(stored_["best/Own Chart/0/combo"], 2);
  EXPECT_TRUE(keys::IsReservedKeyName("best/Own Chart/0/score"));
  EXPECT_EQ(keys::BestLine({"Own Chart", "Unplayed"}, 0), "BEST 500  55.00%  COMBO 2");
  EXPECT_EQ(keys::BestLine({"Unplayed"}, 0), "BEST -");
  // A worse play keeps the bests; a better one raises each on its own.
  play({1e10, 150, 150});
  EXPECT_EQ(stored_["best/Own Chart/0/score"], 500);
  EXPECT_EQ(stored_["best/Own Chart/0/combo"], 2);
  play({0, 0, 0});
  EXPECT_EQ(stored_["best/Own Chart/0/score"], 900);
  EXPECT_EQ(stored_["best/Own Chart/0/accuracy"], 10000);
  EXPECT_EQ(stored_["best/Own Chart/0/combo"], 3);
}

// A song starts as soon as its chart is read and its tracks are open: a built-in song's track is
// kept encoded, so that is the next frame, with no fixed wait before it.
TEST_F(JudgementTest, ASongStartsTheFrameAfterItOpensAndItsFirstNoteIsPlayable) {
  Choice c;
  c.track = Resources::FindDefaultRoot() / "Songs/Lanternfly/Inst.ogg";
  ASSERT_TRUE(std::filesystem::exists(c.track)) << c.track;
  OpenChart({{1500, 2}}, c);
  const int opened = Time::frameCount;
  ASSERT_TRUE(h->RunUntil([&] { return gm()->flow().started; }, 0.1)) << LogText();
  // The frame that loads the scene, its first frame (the song's set-up starts), the next.
  EXPECT_LE(Time::frameCount - opened, 3);
  EXPECT_TRUE(gm()->instMusic->clip->streamed());
  EXPECT_DOUBLE_EQ(SongTime(), 0);
  TapAt(2, 1.5);
  EXPECT_EQ(gm()->scorer().perfectShot, 1);
}

TEST_F(JudgementTest, ASongWhoseDecodeIsSlowWaitsForItAndItsClockStartsWithTheMusic) {
  // A real song's track cut short: such a file is decoded whole, which takes far longer than a
  // few virtual frames.
  const std::filesystem::path whole = Resources::FindDefaultRoot() / "Songs/Lanternfly/Inst.ogg";
  ASSERT_TRUE(std::filesystem::exists(whole)) << whole;
  std::ifstream in(whole, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  bytes.resize(bytes.size() - 100);
  Choice c;
  c.cardLikeAudio = true;
  c.track = std::filesystem::temp_directory_path() /
            ("arrowsong_cut_" + std::to_string(::getpid()) + ".ogg");
  std::ofstream(c.track, std::ios::binary) << bytes;
  OpenChart({{2000, 0}}, c);
  std::filesystem::remove(c.track);
  // A few frames on, while the track is still decoding, the song has not started.
  ASSERT_TRUE(h->RunUntil([&] { return Time::time > 0.2; }, 5));
  ASSERT_FALSE(gm()->clipsReady()) << "the decode was done in a few frames: nothing to wait for";
  EXPECT_FALSE(gm()->flow().started);
  while (!gm()->clipsReady()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(h->RunUntil([&] { return gm()->flow().started; }, 1)) << LogText();
  // The clock starts at the music's first sample, however late that was.
  EXPECT_DOUBLE_EQ(SongTime(), 0);
  RunToSongTime(1.5);
  const double now = Engine::Get().audio().Now();
  EXPECT_DOUBLE_EQ(gm()->clock().SongTimeAt(now), gm()->instMusic->HeardTime(now));
  TapAt(0, 2.0);
  EXPECT_EQ(gm()->scorer().perfectShot, 1);
  EXPECT_NEAR(gm()->scorer().lastErrorMs(), 0, 1e-6);
}

}  // namespace
}  // namespace arrowsong::testing
