// Receptors: the hit window, hold notes frozen on the receptor, struck and missed tap notes.

#include <gtest/gtest.h>

#include "gameplay/arrow_button_controller.hpp"
#include "gameplay/falling_note.hpp"
#include "gameplay_fixture.hpp"
#include "platform/core/physics.hpp"
#include "platform/core/sprite.hpp"

namespace arrowsong::testing {
namespace {

class ReceptorTest : public GameplayTest {
 protected:
  // The newest note of a lane.
  GameObject* NewestNote(int lane) const {
    GameObject* found = nullptr;
    for (Transform* t : h->Find("Notes")->transform.children())
      if (auto* a = t->gameObject()->GetComponent<FallingNote>(); a && a->lane == lane)
        found = t->gameObject();
    return found;
  }
};

TEST_F(ReceptorTest, EachNoteOpensItsOwnWindowAroundItsTime) {
  OpenFree(kFreeRules);
  RunToStart();
  LaneReceptor& down = receptor(1);
  // Lane 1 has notes at 6000 and 6300 ms: each open from 0.2 s before its time to 0.2 s after.
  RunToSongTime(5.77);
  EXPECT_FALSE(down.collided);
  const int missed = gm()->scorer().missedNotes;  // other lanes' notes went by before
  RunToSongTime(5.81);
  EXPECT_TRUE(down.collided);
  RunToSongTime(6.19);
  EXPECT_TRUE(down.collided);
  // The first note's window closes unstruck; the second's is already open and stays open.
  RunToSongTime(6.25);
  EXPECT_TRUE(down.collided);
  EXPECT_EQ(gm()->scorer().missedNotes, missed + 1);
  RunToSongTime(6.49);
  EXPECT_TRUE(down.collided);
  RunToSongTime(6.52);
  EXPECT_FALSE(down.collided);
  EXPECT_EQ(gm()->scorer().missedNotes, missed + 2);
  EXPECT_FLOAT_EQ(down.holdDur, 0);
}

TEST_F(ReceptorTest, AStruckHoldIsFrozenOnTheReceptorUntilItsEnd) {
  OpenFree(kFreeRules);
  RunToStart();
  // Lane 3, 5000 ms, held 1500 ms.
  RunToSongTime(5.0);
  Ref<GameObject> held(NewestNote(3));
  ASSERT_TRUE(held);
  lanes().PressLaneAt(3, StampOf(5.0));
  EXPECT_FLOAT_EQ(receptor(3).holdDur, 1.5f);
  EXPECT_EQ(held->transform.position(), receptor(3).transform().position());
  EXPECT_FALSE(held->GetComponent<SpriteRenderer>()->enabled());
  EXPECT_TRUE(held->GetComponent<FallingNote>()->frozen);
  RunToSongTime(6.45);
  EXPECT_TRUE(held);
  EXPECT_EQ(held->transform.position(), receptor(3).transform().position());
  RunToSongTime(6.52);
  EXPECT_FALSE(held);
  EXPECT_EQ(gm()->scorer().holdsKept, 1);
}

TEST_F(ReceptorTest, AStruckTapGoesAtOnceAndAMissedTapFallsAway) {
  Choice holds;
  holds.week = 1;
  Open(holds);
  RunToStart();
  // Lane 0: a hold at 2400 ms, then a tap at 4400 ms.
  RunToSongTime(2.4);
  lanes().PressLane(0);
  receptor(0).CheckIfNeedToHold();
  EXPECT_FLOAT_EQ(receptor(0).animC->GetFloat("motionT"), 0);
  h->Frames(2);
  lanes().ReleaseLane(0);
  h->Frames(1);
  EXPECT_FLOAT_EQ(receptor(0).animC->GetFloat("motionT"), 1);

  RunToSongTime(4.4);
  Ref<GameObject> tap(NewestNote(0));
  ASSERT_TRUE(tap);
  ASSERT_FALSE(tap->GetComponent<FallingNote>()->holdDuration > 0);
  lanes().PressLane(0);
  EXPECT_FALSE(tap->activeSelf());
  h->Frames(1);
  EXPECT_FALSE(tap);  // done with: it costs nothing in later frames

  // The tap at 2600 ms in lane 3 was never pressed: counted once, then gone below the screen.
  RunToSongTime(7.5);
  for (Transform* t : h->Find("Notes")->transform.children())
    EXPECT_GT(t->position().y, gm()->arrowsLastPos->transform.position().y);
  EXPECT_GE(gm()->scorer().missedNotes, 1);
}

}  // namespace
}  // namespace arrowsong::testing
