// The scorer on its own: no gameplay scene, only four receptors, the notes put into them and a
// song clock that follows a silent track on the virtual device, so the test decides where the song
// stands and at which stamp each press comes.

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "../support/harnesses.hpp"
#include "app/harness.hpp"
#include "gameplay/falling_note.hpp"
#include "gameplay/lane_receptor.hpp"
#include "gameplay/scorer.hpp"
#include "gameplay/song_clock.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/input.hpp"
#include "platform/media/audio_clip.hpp"
#include "platform/media/audio_device.hpp"
#include "platform/media/audio_source.hpp"

namespace arrowsong::testing {
namespace {

class ScorerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSharedState();
    h = std::make_unique<Harness>(HarnessOptions{});
    auto silence = std::make_shared<AudioClip>();
    silence->sampleRate = 1000;
    silence->channels = 1;
    silence->samples.assign(20000, 0.0f);
    track = GameObject::Create("Track")->AddComponent<AudioSource>();
    track->clip = silence;
    for (int lane = 0; lane < Scorer::kLanes; ++lane) {
      receptors[lane] = GameObject::Create("Receptor")->AddComponent<LaneReceptor>();
      receptors[lane]->clock = Ref<const SongClock>(&clock);
      receptors[lane]->scorer = Ref<Scorer>(&scorer);
      scorer.SetReceptor(lane, receptors[lane]);
    }
    scorer.judged = [this](const Judgement& j) { told.push_back(j); };
  }
  void TearDown() override {
    h.reset();
    ResetSharedState(false);
  }

  void StartSong() {
    track->Play();
    clock.SetTracks(Ref<AudioSource>(track), nullptr, false);
    clock.Start();
  }
  FallingNote& Note(int lane, double time, float hold = 0) {
    FallingNote* note = GameObject::Create("Note")->AddComponent<FallingNote>();
    note->lane = lane;
    note->chartTime = time;
    note->holdDuration = hold;
    note->clock = Ref<const SongClock>(&clock);
    receptors[lane]->AddNote(*note);
    return *note;
  }
  // The stamp, on the audio device's clock, at which the song clock reads `songTime`.
  double StampOf(double songTime) const {
    const double now = Engine::Get().audio().Now();
    return now - (clock.SongTimeAt(now) - songTime);
  }
  void RunTo(double songTime) {
    ASSERT_TRUE(h->RunUntil([&] { return clock.songTime() >= songTime; }, songTime + 2));
  }

  std::unique_ptr<Harness> h;
  AudioSource* track = nullptr;
  SongClock clock;
  Scorer scorer{clock};
  std::array<LaneReceptor*, Scorer::kLanes> receptors{};
  std::vector<Judgement> told;
};

TEST_F(ScorerTest, APressIsJudgedAtItsOwnStampAgainstItsLanesNote) {
  Note(1, 1.0);
  Note(1, 1.5);
  Note(2, 1.0);
  StartSong();
  RunTo(1.2);  // the press below is read late, as a frame would read it
  const PressResult r = scorer.Press(1, StampOf(1.0 + 0.06));
  ASSERT_EQ(r.kind, PressResult::Kind::Hit);
  EXPECT_EQ(r.judgement.lane, 1);
  EXPECT_DOUBLE_EQ(r.judgement.noteTime, 1.0);
  EXPECT_NEAR(r.judgement.errorSeconds, 0.06, 1e-9);
  EXPECT_EQ(r.judgement.row, &kJudgements[1]);
  // The one result goes to what shows it, and into the counts.
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].row, r.judgement.row);
  EXPECT_EQ(scorer.goodShot, 1);
  EXPECT_EQ(scorer.totalClicked, 1);
  EXPECT_EQ(scorer.combo, 1);
  EXPECT_FLOAT_EQ(scorer.bar,
                  Scorer::kStartBar - Scorer::kBarFallPerHit - Scorer::kBarFallPerPress);
  // The lane's next note and the other lane's are still waiting.
  ASSERT_TRUE(receptors[1]->NextNote());
  EXPECT_DOUBLE_EQ(receptors[1]->NextNote()->chartTime, 1.5);
  ASSERT_TRUE(receptors[2]->NextNote());
  EXPECT_DOUBLE_EQ(receptors[2]->NextNote()->chartTime, 1.0);
}

TEST_F(ScorerTest, APressWithNothingInReachIsAMissUnlessGhostTappingIsOn) {
  Note(0, 2.0);
  StartSong();
  RunTo(1.0);
  scorer.combo = 4;
  bool broken = false;
  scorer.comboBroken = [&] { broken = true; };
  // 0.3 s early is outside the note's window.
  EXPECT_EQ(scorer.Press(0, StampOf(1.7)).kind, PressResult::Kind::Miss);
  EXPECT_EQ(scorer.totalMissed, 1);
  EXPECT_EQ(scorer.combo, 0);
  EXPECT_TRUE(broken);
  EXPECT_FLOAT_EQ(scorer.bar, Scorer::kStartBar + Scorer::kBarRisePerMiss);

  scorer.ghostTapping = true;
  EXPECT_EQ(scorer.Press(0, StampOf(1.7)).kind, PressResult::Kind::GhostTap);
  EXPECT_EQ(scorer.totalMissed, 1);
  EXPECT_TRUE(told.empty());
  EXPECT_TRUE(receptors[0]->NextNote());
}

TEST_F(ScorerTest, BeforeTheClockRunsNoNoteCanBeStruck) {
  Note(3, 0.0);
  EXPECT_EQ(clock.songTime(), SongClock::kNotStarted);
  EXPECT_EQ(scorer.Press(3, kNoStamp).kind, PressResult::Kind::Miss);
  EXPECT_TRUE(receptors[3]->NextNote());
  StartSong();
  EXPECT_EQ(scorer.Press(3, StampOf(0.0)).kind, PressResult::Kind::Hit);
}

TEST_F(ScorerTest, TheAudioOffsetMovesWhereAPressFalls) {
  Note(0, 1.0);
  clock.SetOffsets(0.05, 0);
  StartSong();
  RunTo(1.1);
  // Heard 1.05 s into the track is chart time 1.0 with the offset taken off.
  const double now = Engine::Get().audio().Now();
  const double heard = track->HeardTime(now);
  const PressResult r = scorer.Press(0, now - (heard - 1.05));
  ASSERT_EQ(r.kind, PressResult::Kind::Hit);
  EXPECT_NEAR(r.judgement.errorSeconds, 0, 1e-9);
  EXPECT_EQ(r.judgement.row, &kJudgements[0]);
}

TEST_F(ScorerTest, PassedNotesAndHoldsCountOnceEach) {
  Note(2, 0.5);
  FallingNote& hold = Note(2, 1.0, 0.5);
  StartSong();
  RunTo(0.8);
  receptors[2]->ClosePassedWindows(clock.songTime());
  EXPECT_EQ(scorer.missedNotes, 1);
  EXPECT_EQ(scorer.totalMissed, 1);
  const PressResult r = scorer.Press(2, StampOf(1.0));
  ASSERT_EQ(r.kind, PressResult::Kind::Hit);
  EXPECT_FLOAT_EQ(r.holdSeconds, 0.5f);
  EXPECT_TRUE(hold.frozen);
  receptors[2]->isUserHolding = true;
  RunTo(1.6);
  EXPECT_EQ(scorer.holdsKept, 1);
  EXPECT_EQ(scorer.holdsDropped, 0);
}

}  // namespace
}  // namespace arrowsong::testing
