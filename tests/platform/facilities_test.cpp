// Small engine facilities the game leans on: seeded random numbers, animators, trails, store values
// from the command line.

#include <gtest/gtest.h>

#include <set>

#include "../support/harnesses.hpp"
#include "app/harness.hpp"
#include "platform/core/animator.hpp"
#include "platform/core/log.hpp"
#include "platform/core/random.hpp"
#include "platform/core/sprite.hpp"
#include "platform/data/prefs.hpp"

namespace arrowsong {
namespace {

// Checks helpers the game builds on: the random generator, preference values given as text, sprite
// animation and trails. The first two tests use static interfaces directly and need no engine. The
// others share FacilityTest, whose bare harness moves time forward so that clips end and trail
// points expire. Animators are built in code from one-pixel-cost sprites whose names tell which
// frame is showing.
TEST(RandomTest, SeededAndInclusive) {
  Random::InitState(42);
  std::vector<int> first;
  for (int i = 0; i < 50; ++i) first.push_back(Random::RangeInclusive(100, 299));
  Random::InitState(42);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(Random::RangeInclusive(100, 299), first[i]);

  std::set<int> seen;
  // With 2000 draws over four values, the chance that one is missed is negligible, and the seed
  // set above makes the outcome repeatable.
  for (int i = 0; i < 2000; ++i) seen.insert(Random::RangeInclusive(0, 3));
  EXPECT_EQ(seen, (std::set<int>{0, 1, 2, 3})) << "both ends can come up";
  for (int i = 0; i < 1000; ++i) {
    const float f = Random::Range(0.0f, 1.0f);
    EXPECT_GE(f, 0.0f);
    EXPECT_LE(f, 1.0f);
  }
}

TEST(SetPrefTest, WholeNumbersBecomeIntegers) {
  Prefs::OpenMemory();
  struct Case {
    std::string value;
    bool isInt;
  };
  // 99999999999 is all digits but beyond the range of a 32-bit int, so it stays text like "4.5"
  // and "12abc". A value kept as text reads back unchanged as a string and as 0 through GetInt.
  for (const Case& c : std::vector<Case>{{"42", true},
                                         {"-7", true},
                                         {"0", true},
                                         {"4.5", false},
                                         {"12abc", false},
                                         {"", false},
                                         {"99999999999", false}}) {
    SCOPED_TRACE(c.value);
    SetPrefFromText("k", c.value);
    if (c.isInt) {
      // std::stoi would throw on the out-of-range value, so it is called for the integer cases
      // alone.
      EXPECT_EQ(Prefs::GetInt("k"), std::stoi(c.value));
    } else {
      EXPECT_EQ(Prefs::GetString("k"), c.value);
      EXPECT_EQ(Prefs::GetInt("k"), 0);
    }
  }
  Prefs::Close();
}

class FacilityTest : public ::testing::Test {
 protected:
  void SetUp() override { h = BareHarness(); }
  void TearDown() override { ResetSharedState(false); }
  std::unique_ptr<Harness> h;
};

Sprite Dot(const std::string& name) {
  return std::make_shared<SpriteAsset>(name, 4, 4, 1, nullptr);
}

TEST_F(FacilityTest, AnimatorPlaysStatesReturnsToNextAndRecords) {
  auto ctl = std::make_shared<AnimatorController>();
  ctl->name = "bf";
  AnimationClip idle{"idle", {Dot("i0"), Dot("i1")}, 12, true, ""};
  AnimationClip sing{"sing", {Dot("s0"), Dot("s1"), Dot("s2")}, 12, false, "idle"};  // 0.25 s
  AnimationClip pressed{"pressed", {Dot("p")}, 12, true, ""};
  ctl->states = {idle, sing, pressed};
  ctl->defaultState = "idle";
  ctl->transitions = {{"", "pressed", "IsPressed", true}, {"pressed", "idle", "IsPressed", false}};
  GameObject* o = GameObject::Create("bf");
  auto* sr = o->AddComponent<SpriteRenderer>();
  auto* anim = o->AddComponent<Animator>();
  anim->controller = ctl;
  // The controller is assigned after AddComponent, so a frame runs before the default state is
  // expected.
  h->Frames(1);
  EXPECT_EQ(anim->currentState(), "idle");

  anim->Play("sing");
  // Play shows the first sprite at once; no frame has run since the call.
  EXPECT_EQ(sr->sprite->name, "s0");
  h->Seconds(0.1);
  EXPECT_EQ(anim->currentState(), "sing");
  // Three sprites at 12 a second last 0.25 s. The check at 0.1 s falls inside the clip and this
  // one, at 0.3 s, after its end.
  h->Seconds(0.2);
  EXPECT_EQ(anim->currentState(), "idle") << "a one-shot returns to its next state";
  // The automatic return to idle does not count as a play, so the last one played is still "sing".
  EXPECT_EQ(anim->lastPlayed(), "sing");
  EXPECT_EQ(anim->playCount("sing"), 1);

  anim->SetBool("IsPressed", true);
  // Setting a parameter applies its transition within the call, without waiting for a frame.
  EXPECT_EQ(anim->currentState(), "pressed");
  anim->SetBool("IsPressed", false);
  EXPECT_EQ(anim->currentState(), "idle");
  anim->SetFloat("speed", 0.5f);
  EXPECT_FLOAT_EQ(anim->GetFloat("speed"), 0.5f);

  anim->Play("no such state");
  // An unknown name leaves the current state alone and logs a message instead of throwing.
  EXPECT_EQ(anim->currentState(), "idle");
  EXPECT_TRUE(Debug::Contains("animator bf has no state \"no such state\""));
}

TEST_F(FacilityTest, FloatConditionsMoveBetweenStates) {
  auto ctl = std::make_shared<AnimatorController>();
  ctl->name = "receptor";
  using Cond = AnimatorTransition::Condition;
  ctl->states = {{"idle", {Dot("i")}, 12, true, ""},
                 {"confirm", {Dot("c")}, 12, false, "idle"},
                 {"hold", {Dot("h")}, 12, true, ""}};
  ctl->defaultState = "idle";
  // A starting value below 0.5 would send "confirm" straight on to "hold". At 1 the condition is
  // false until the test sets 0, and setting 1 again meets the other transition, back to "idle".
  ctl->floatDefaults["motionT"] = 1;
  ctl->transitions = {{"confirm", "hold", "motionT", true, Cond::FloatBelow, 0.5f},
                      {"hold", "idle", "motionT", true, Cond::FloatAtLeast, 0.5f}};
  auto* anim = GameObject::Create("r")->AddComponent<Animator>();
  anim->controller = ctl;
  h->Frames(1);
  anim->Play("confirm");
  h->Frames(1);
  EXPECT_EQ(anim->currentState(), "confirm") << "the default 1 keeps a tap's flash a flash";
  anim->SetFloat("motionT", 0);
  EXPECT_EQ(anim->currentState(), "hold");
  // Far longer than the clip's single sprite at 12 a second, which shows that "hold" loops until
  // the parameter changes.
  h->Seconds(1);
  EXPECT_EQ(anim->currentState(), "hold");
  anim->SetFloat("motionT", 1);
  EXPECT_EQ(anim->currentState(), "idle");
}

TEST_F(FacilityTest, TrailKeepsOnlyItsLastSecondsAndDrainsWhenFrozen) {
  GameObject* note = GameObject::Create("note");
  auto* trail = note->AddComponent<TrailRenderer>();
  trail->time = 0.25f;
  // 30 frames are 0.5 s, twice the trail's time, so the older half of the points must have expired
  // by the end.
  for (int i = 0; i < 30; ++i) {
    note->transform.localPosition.y -= 10;
    h->Frames(1);
  }
  ASSERT_FALSE(trail->points().empty());
  // The first point is the oldest; the small margin absorbs rounding.
  EXPECT_GE(trail->points().front().time, Time::time - 0.25 - 1e-9);
  // 0.25 s is 15 frames, which have 16 end points, and one more is allowed for the boundary.
  EXPECT_LE(trail->points().size(), 17u);
  // Frozen in place: old points expire until only the head is left.
  h->Seconds(0.5);
  EXPECT_LE(trail->points().size(), 1u);
}

}  // namespace
}  // namespace arrowsong
