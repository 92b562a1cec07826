// Turning objects over time: the shortest way, on game time, a new turn replacing the last.

#include "platform/core/tween.hpp"
#include "../support/harnesses.hpp"

#include <gtest/gtest.h>

#include "app/harness.hpp"
#include "platform/core/log.hpp"
#include "platform/core/scene.hpp"
#include "platform/core/time.hpp"

namespace arrowsong {
namespace {

// Pins down turning at three levels: the signed angle between two headings, the easing curves, and
// the component that turns an object frame by frame. The first two are checked as plain functions.
// The fixture then drives a lone object in an otherwise empty scene, with time moving on only when
// a test asks the harness for seconds or frames, so how far a turn has got follows from the
// durations passed.
TEST(ShortestTurnTest, TakesTheShorterWayRoundAndNeverMoreThanHalfATurn) {
  // An exact half turn comes out as +180 even when the raw difference is -180. From 350 to 10 the
  // raw difference is -340, and adding a full 360 gives 20.
  struct Case {
    float from, to, turn;
  } cases[] = {{0, 90, 90}, {350, 10, 20}, {10, 350, -20}, {0, 180, 180},  {0, -180, 180},
               {30, 30, 0}, {0, 720, 0},   {-90, 90, 180}, {45, -45, -90}, {0, 359, -1}};
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(ShortestTurn(c.from, c.to), c.turn) << c.from << " -> " << c.to;
}

TEST(EaseTest, EveryEaseRunsFromZeroToOneAndClampsOutside) {
  for (Ease e : {Ease::Linear, Ease::OutQuad, Ease::InOutQuad}) {
    EXPECT_FLOAT_EQ(Evaluate(e, 0), 0);
    EXPECT_FLOAT_EQ(Evaluate(e, 1), 1);
    EXPECT_FLOAT_EQ(Evaluate(e, -1), 0);
    EXPECT_FLOAT_EQ(Evaluate(e, 2), 1);
  }
  EXPECT_GT(Evaluate(Ease::OutQuad, 0.5f), 0.5f)
      << "the default eases out: fast first, slow at the end";
}

class TweenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    HarnessOptions o;
    o.installGame = false;
    h = std::make_unique<Harness>(std::move(o));
    SceneManager::Register("T", [](Scene& s) { s.CreateObject("dial"); });
    h->engine().LoadSceneNow("T");
    dial = GameObject::Find("dial");
  }
  void TearDown() override {
    h.reset();
    ResetSharedState(false);
  }
  float Z() const { return dial->transform.localEulerAngles.z; }
  std::unique_ptr<Harness> h;
  GameObject* dial = nullptr;
};

TEST_F(TweenTest, TurnsOverItsDurationTheShortWayAndLandsExactlyOnTheTarget) {
  dial->transform.localEulerAngles.z = 350;
  Tween::RotateTo(dial, {0, 0, 10}, 0.3f);
  h->Seconds(0.15);
  EXPECT_GT(Z(), 350) << "from 350 to 10 goes up through 360, not down through 180";
  EXPECT_LT(Z(), 370);
  // This makes 0.25 s of the 0.3 s turn; the next 0.06 s carries it past the end. The angle climbs
  // beyond 360 on the way, yet the last value is the target's own 10, not 370.
  h->Seconds(0.1);
  EXPECT_NE(Z(), 10);
  h->Seconds(0.06);
  EXPECT_FLOAT_EQ(Z(), 10);
  h->Seconds(1);
  EXPECT_FLOAT_EQ(Z(), 10) << "a finished turn stays put";
}

TEST_F(TweenTest, ANewTurnReplacesTheRunningOneFromWhereTheObjectIs) {
  Tween::RotateTo(dial, {0, 0, 90}, 0.3f);
  h->Seconds(0.1);
  const float midway = Z();
  ASSERT_GT(midway, 0);
  ASSERT_LT(midway, 90);
  Tween::RotateTo(dial, {0, 0, -40}, 0.3f);
  // Counted before any frame runs: the replaced turn must already be gone, or two would write the
  // same angle.
  EXPECT_EQ(dial->GetComponents<RotationTween>().size(), 1u);
  h->Frames(1);
  EXPECT_LT(Z(), midway) << "heading for the new target at once";
  h->Seconds(0.31);
  EXPECT_FLOAT_EQ(Z(), -40);
}

TEST_F(TweenTest, RunsOnGameTimeAndAZeroDurationTurnsAtOnce) {
  Time::timeScale = 0;
  Tween::RotateTo(dial, {0, 0, 60}, 0.3f);
  h->Seconds(1);
  EXPECT_FLOAT_EQ(Z(), 0) << "a paused game does not turn";
  Time::timeScale = 1;
  h->Seconds(0.32);
  EXPECT_FLOAT_EQ(Z(), 60);

  Tween::RotateTo(dial, {0, 0, 200}, 0);
  // No frame has run since the call, so RotateTo itself must have set the angle.
  EXPECT_FLOAT_EQ(Z(), 200);
  EXPECT_THROW(Tween::RotateTo(nullptr, {}, 1), std::invalid_argument);
}

}  // namespace
}  // namespace arrowsong
