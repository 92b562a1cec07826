// Receptors: the hit window, hold notes frozen on the receptor, struck and missed tap notes.

#include <gtest/gtest.h>

#include "gameplay/arrow.hpp"
#include "gameplay/arrow_button_controller.hpp"
#include "gameplay/buttom_arrows.hpp"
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
      if (auto* a = t->gameObject()->GetComponent<Arrow>(); a && a->lane == lane)
        found = t->gameObject();
    return found;
  }
};

TEST_F(ReceptorTest, WindowOpensAroundTheNoteAndEntriesCloseItEarly) {
  OpenFree(kFreeRules);
  RunToStart();
  ArrowTopFixed& down = receptor(1);
  // Lane 1 has notes at 6000 and 6300 ms: entries at 5.8 and 6.1 s.
  RunToSongTime(5.75);
  EXPECT_FALSE(down.collided);
  RunToSongTime(5.85);
  EXPECT_TRUE(down.collided);
  GameObject* first = down.lastEntered();
  // The window is open when the note's centre reaches the receptor's.
  RunToSongTime(6.0);
  EXPECT_TRUE(down.collided);
  RunToSongTime(6.15);
  EXPECT_TRUE(down.collided);
  EXPECT_NE(down.lastEntered(), first);
  // 0.4 s after the first entry, only 0.1 s after the second.
  RunToSongTime(6.22);
  EXPECT_FALSE(down.collided);
  EXPECT_FLOAT_EQ(down.holdDur, 0);
}

TEST_F(ReceptorTest, HoldNoteIsSnappedHiddenAndDestroyedAfterItsLength) {
  OpenFree(kFreeRules);
  RunToStart();
  // Lane 3, 5000 ms, held 1500 ms: enters at 4.8 s.
  RunToSongTime(4.7);
  Ref<GameObject> hold(NewestNote(3));
  ASSERT_TRUE(hold);
  ASSERT_TRUE(h->RunUntil([&] { return receptor(3).collided; }, 1.0));
  const double entered = SongTime();
  EXPECT_EQ(hold->transform.position(), receptor(3).transform().position());
  EXPECT_FALSE(hold->GetComponent<SpriteRenderer>()->enabled());
  EXPECT_TRUE(hold->GetComponent<Arrow>()->frozen);
  EXPECT_FALSE(hold->GetComponent<Collider>()->enabled());
  RunToSongTime(entered + 1.45);
  EXPECT_TRUE(hold);
  EXPECT_EQ(hold->transform.position(), receptor(3).transform().position());
  RunToSongTime(entered + 1.55);
  EXPECT_FALSE(hold);
}

TEST_F(ReceptorTest, TapAfterAHoldIsHiddenWhenStruckAndAMissedTapFallsAway) {
  Choice holds;
  holds.week = 1;
  Open(holds);
  RunToStart();
  auto& input = h->Get<ArrowButtonController>("Input");
  // Lane 0: a hold at 2400 ms, then a tap at 4400 ms. The hold is struck and held.
  RunToSongTime(2.4);
  input.PressLane(0);
  receptor(0).CheckIfNeedToHold();
  EXPECT_FLOAT_EQ(receptor(0).animC->GetFloat("motionT"), 0);
  h->Frames(2);
  input.ReleaseLane(0);
  h->Frames(1);
  EXPECT_FLOAT_EQ(receptor(0).animC->GetFloat("motionT"), 1);

  RunToSongTime(4.4);
  Ref<GameObject> tap(receptor(0).lastEntered());
  ASSERT_TRUE(tap);
  ASSERT_FALSE(tap->GetComponent<Arrow>()->holdDuration > 0);
  input.PressLane(0);
  EXPECT_FALSE(tap->activeSelf());  // hidden, not destroyed
  h->Frames(30);
  EXPECT_TRUE(tap);

  // The tap at 2600 ms in lane 3 was never pressed: it fell past the end point and is gone.
  RunToSongTime(7.5);
  for (Transform* t : h->Find("Notes")->transform.children())
    EXPECT_GT(t->position().y, gm()->arrowsLastPos->transform.position().y);
  EXPECT_EQ(gm()->totalMissed, 0);  // passing notes are not counted
}

TEST_F(ReceptorTest, ButtomArrowsStrikesOnlyATaggedNoteInside) {
  OpenFree(kFreeRules);
  // Away from the scene's receptors, which would take the note first.
  const Vec3 away{5000, 5000, 0};
  GameObject* lane = GameObject::Create("Lane");
  lane->transform.localPosition = away;
  auto* trigger = lane->AddComponent<Collider>();
  trigger->isTrigger = true;
  trigger->size = {100, 100};
  lane->AddComponent<Animator>();
  auto* b = lane->AddComponent<ButtomArrows>();
  b->animC = Ref<Animator>(lane->GetComponent<Animator>());
  b->OnPointerDown();
  EXPECT_FALSE(b->animC->GetBool("IsConfirmed"));

  GameObject* note = GameObject::Create("Note");
  note->tag = ButtomArrows::kNoteTag;
  note->transform.localPosition = away;
  note->AddComponent<Collider>()->size = {10, 10};
  note->AddComponent<Body>();
  Ref<GameObject> noteRef(note);
  h->Frames(2);
  ASSERT_TRUE(b->hasNote());
  b->OnPointerDown();
  EXPECT_TRUE(b->animC->GetBool("IsConfirmed"));
  h->Frames(1);
  EXPECT_FALSE(noteRef);
  h->Seconds(1.05);
  EXPECT_FALSE(b->animC->GetBool("IsConfirmed"));
}

}  // namespace
}  // namespace arrowsong::testing
