// A practice play of a section: it starts mid-song on the one song clock, leaves out the notes
// before its start, loops its section after a lead-in with a count-in, and may be no-fail.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "gameplay/song_flow.hpp"
#include "gameplay_fixture.hpp"
#include "screens/practice_lead_in.hpp"

namespace arrowsong::testing {
namespace {

class PracticePlayTest : public GameplayTest {
 protected:
  // The fixture's "Rules" card played with these options, over a chart of our own.
  void OpenPractice(const std::vector<Entry>& entries, PlayOptions options, double seconds = 20,
                    Choice c = {}) {
    const auto before = c.beforeLoad;
    c.beforeLoad = [options, before] {
      if (before) before();
      SongChoice practice = SongChoice::FreePlay(kFreeRules, 0, 0);
      practice.options = options;
      HandSongChoice(practice);
    };
    OpenChart(entries, c, seconds);
  }
  const Scorer& scorer() const { return gm()->scorer(); }
  // Presses at exactly `songTime` and returns what was judged of it.
  Judgement HitAt(int lane, double songTime) {
    const size_t before = scorer().judgedNotes.size();
    TapAt(lane, songTime);
    EXPECT_EQ(scorer().judgedNotes.size(), before + 1) << "a note at " << songTime;
    return scorer().judgedNotes.empty() ? Judgement{} : scorer().judgedNotes.back();
  }
  static void ExpectPerfectAtZero(const Judgement& j) {
    ASSERT_NE(j.row, nullptr);
    EXPECT_STREQ(j.row->word, "Perfect");
    EXPECT_NEAR(j.errorSeconds, 0, 1e-9) << "0 ms off on the song clock";
  }
  PracticeLeadIn& leadIn() const {
    return *h->Find("Canvas/GamePlayPanel")->GetComponent<PracticeLeadIn>();
  }
};

const std::vector<Entry> kChart = {{1000, 0}, {2500, 1}, {5000, 0}, {6000, 1},
                                   {7000, 2}, {9000, 3}, {12000, 0}};

// The section 5-8 s with a 2 s lead-in: the music starts at 3 s, the notes before 5 s and from 8 s
// on are never made, and each pass is judged on the one clock, after the seek and after the loop.
TEST_F(PracticePlayTest, ALoopIsJudgedExactlyAfterTheSeekAndAfterEachPass) {
  PlayOptions o;
  o.practice = true;
  o.loopA = 5;
  o.loopB = 8;
  o.leadInSeconds = 2;
  OpenPractice(kChart, o);
  RunToStart();
  EXPECT_NEAR(SongTime(), 3.0, 1e-9) << "the music starts at the lead-in before A";
  EXPECT_EQ(scorer().totalArrows, 3) << "only the section's notes count";

  // The count-in runs over the lead-in on the song clock: 3, 2, 1, then the section.
  RunToSongTime(3.1);
  EXPECT_EQ(leadIn().shown(), 3);
  RunToSongTime(4.5);
  EXPECT_EQ(leadIn().shown(), 1);
  EXPECT_TRUE(h->Find("Canvas/GamePlayPanel/LeadIn")->activeSelf());

  ExpectPerfectAtZero(HitAt(0, 5.0));
  EXPECT_EQ(leadIn().shown(), 0);
  ExpectPerfectAtZero(HitAt(1, 6.0));
  ExpectPerfectAtZero(HitAt(2, 7.0));
  EXPECT_EQ(scorer().missedNotes, 0) << "the notes before A are never missed";

  // Past B and the last window: back to the lead-in, the clock reading from there.
  ASSERT_TRUE(h->RunUntil([&] { return gm()->flow().loops() == 1; }, 5));
  EXPECT_LT(SongTime(), 3.1);
  EXPECT_EQ(spawner().notesCreated, 3) << "the 9 s note after B was never made";
  ExpectPerfectAtZero(HitAt(0, 5.0));
  // The second pass lets two notes go: two misses, and nothing from outside the section.
  ASSERT_TRUE(h->RunUntil([&] { return gm()->flow().loops() == 2; }, 6));
  EXPECT_EQ(scorer().missedNotes, 2);
  EXPECT_EQ(scorer().perfectShot, 4);
  ExpectPerfectAtZero(HitAt(1, 6.0));
  EXPECT_FALSE(gm()->flow().decided()) << "a loop plays until the player ends it";
}

// At any rate the section is judged on the song's own clock: on time after the seek and after
// the loop is Perfect, 0 ms, and the lead-in is its song seconds (so 1/rate as long to the ear).
TEST_F(PracticePlayTest, AtEveryRateTheSectionIsJudgedExactlyAfterTheSeekAndTheLoop) {
  for (const double rate : {0.5, 1.5, 2.0}) {
    SCOPED_TRACE("rate " + std::to_string(rate));
    PlayOptions o;
    o.practice = true;
    o.rate = rate;
    o.loopA = 5;
    o.loopB = 6.5;
    o.leadInSeconds = 2;
    OpenPractice(kChart, o);
    RunToStart();
    EXPECT_NEAR(SongTime(), 3.0, 1e-9);
    const double start = Time::realtimeSinceStartup;
    ExpectPerfectAtZero(HitAt(0, 5.0));
    EXPECT_NEAR(Time::realtimeSinceStartup - start, 2.0 / rate, 1.5 / 60);
    ExpectPerfectAtZero(HitAt(1, 6.0));
    ASSERT_TRUE(h->RunUntil([&] { return gm()->flow().loops() == 1; }, 5));
    ExpectPerfectAtZero(HitAt(0, 5.0));
  }
}

// The music itself jumps with the clock: over a track whose every sample names its place (a ramp
// that climbs for 4 s and starts again), what the mixer renders as the clock reads t is the track
// at t, after the seek to the lead-in and after the loop goes back.
TEST_F(PracticePlayTest, TheMusicHeardIsWhereTheClockSaysAfterTheSeekAndTheLoop) {
  constexpr int kTrackRate = 1000;
  const auto rampAt = [](double seconds) {
    return static_cast<float>(std::fmod(seconds * kTrackRate, 4000.0) / 5000.0);
  };
  RenderingAudioDevice* device = nullptr;
  Choice c;
  c.boot = [&](HarnessOptions& o) {
    auto d = std::make_unique<RenderingAudioDevice>();
    device = d.get();
    o.engine.audio = std::move(d);
  };
  c.beforeLoad = [&] {
    AudioClip ramp;
    ramp.sampleRate = kTrackRate;
    ramp.channels = 1;
    for (int i = 0; i < 20 * kTrackRate; ++i)
      ramp.samples.push_back(rampAt(i / double(kTrackRate)));
    WriteWav(assets_ / "Songs/Rules/Inst.wav", ramp);
  };
  PlayOptions o;
  o.practice = true;
  o.loopA = 6.5;
  o.loopB = 9;
  o.leadInSeconds = 2;
  OpenPractice(kChart, o, 20, c);
  RunToStart();
  ASSERT_NE(device, nullptr);
  // The last frame rendered is the one heard now (a virtual device hears at once).
  const auto heardNow = [&] { return device->out.empty() ? -1.0f : device->out.back(); };
  for (double t : {4.7, 6.0, 8.9}) {
    RunToSongTime(t);
    EXPECT_NEAR(heardNow(), rampAt(SongTime()), 4e-4) << "at " << SongTime();
  }
  ASSERT_TRUE(h->RunUntil([&] { return gm()->flow().loops() == 1; }, 5));
  h->Frames(1);
  ASSERT_LT(SongTime(), 5.0);
  EXPECT_NEAR(heardNow(), rampAt(SongTime()), 4e-4) << "after the loop, at " << SongTime();
}

// Without a loop the play starts at its start and runs to the song's end; the bar never ends a
// no-fail practice, and does end one that is not.
TEST_F(PracticePlayTest, AStartMidSongLeavesOutEarlierNotesAndNoFailOutlastsTheBar) {
  for (const bool noFail : {false, true}) {
    SCOPED_TRACE(noFail ? "no-fail" : "may fail");
    PlayOptions o;
    o.practice = true;
    o.startSeconds = 4.0;
    o.leadInSeconds = 1;
    o.noFail = noFail;
    OpenPractice(kChart, o, 14);
    RunToStart();
    EXPECT_NEAR(SongTime(), 3.0, 1e-9);
    EXPECT_EQ(scorer().totalArrows, 5);
    ExpectPerfectAtZero(HitAt(0, 5.0));
    // Presses on an empty lane until the bar is past its top.
    for (int i = 0; i < 30; ++i) lanes().PressLane(3);
    h->Frames(2);
    EXPECT_EQ(gm()->flow().decided(), !noFail);
    if (!noFail) continue;
    ASSERT_TRUE(RunToEnd(20));
    EXPECT_GT(SongTime(), 12.0) << "the song played to its music's end";
    EXPECT_EQ(scorer().missedNotes, 4) << "the four notes after the one struck, none before 4 s";
  }
}

// The count-in's number over a lead-in of three beats; none outside it, and none when the section
// begins at the song's very start.
TEST(PracticeSectionTest, TheCountInSpansTheLeadIn) {
  SongClock clock;
  SongFlow flow(clock);
  PlayOptions o;
  o.loopA = 10;
  o.loopB = 20;
  o.leadInSeconds = 3;
  flow.SetSection(o);
  EXPECT_DOUBLE_EQ(flow.PlayFrom(), 7);
  const std::vector<std::pair<double, int>> cases = {{6.99, 0}, {7.0, 3},  {7.99, 3}, {8.0, 2},
                                                     {9.0, 1},  {9.99, 1}, {10.0, 0}};
  for (const auto& [t, n] : cases) EXPECT_EQ(flow.CountInAt(t), n) << t;
  o.loopA = 1;  // a lead-in cut short by the song's start
  flow.SetSection(o);
  EXPECT_DOUBLE_EQ(flow.PlayFrom(), 0);
  EXPECT_EQ(flow.CountInAt(0.1), 3);
  EXPECT_EQ(flow.CountInAt(0.9), 1);
  o = {};
  flow.SetSection(o);
  EXPECT_EQ(flow.CountInAt(0), 0);
  EXPECT_EQ(flow.sectionEnd(), std::numeric_limits<double>::infinity());
}

}  // namespace
}  // namespace arrowsong::testing
