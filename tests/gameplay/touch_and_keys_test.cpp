// Every finger is its own pointer on the lane buttons, and the lanes follow the player's bindings:
// two keys a lane, rebinding, and keys that play nothing once rebound away.

#include <gtest/gtest.h>

#include "content/settings.hpp"
#include "gameplay_fixture.hpp"
#include "platform/core/input.hpp"
#include "platform/core/ui.hpp"

namespace arrowsong::testing {
namespace {

constexpr const char* kLanePaths[] = {
    "Canvas/GamePlayPanel/LaneButtons/Left", "Canvas/GamePlayPanel/LaneButtons/Down",
    "Canvas/GamePlayPanel/LaneButtons/Up", "Canvas/GamePlayPanel/LaneButtons/Right"};

class TouchAndKeysTest : public GameplayTest {
 protected:
  Button& Lane(int lane) { return h->Get<Button>(kLanePaths[lane]); }
  bool Held(int lane) { return h->Get<Animator>(kLanePaths[lane]).GetBool("IsPressed"); }
  Vec2 On(int lane) { return h->ScreenPointOf(kLanePaths[lane]); }
};

TEST_F(TouchAndKeysTest, TwoFingersHoldTwoLanesAndEachLetsGoOnItsOwn) {
  OpenFree(kFreeRules);
  RunToStart();
  h->Frames(1);
  const int missed = gm()->scorer().totalMissed;
  Input::QueuePointer(true, On(0), 11);
  Input::QueuePointer(true, On(3), 12);
  h->Frames(1);
  EXPECT_TRUE(Lane(0).pressed());
  EXPECT_TRUE(Lane(3).pressed());
  EXPECT_TRUE(Held(0));
  EXPECT_TRUE(Held(3));
  EXPECT_EQ(gm()->scorer().totalMissed, missed + 2);  // two presses on empty lanes

  // The second finger lifts: only its lane lets go.
  Input::QueuePointer(false, On(3), 12);
  h->Frames(1);
  EXPECT_TRUE(Lane(0).pressed());
  EXPECT_FALSE(Lane(3).pressed());
  EXPECT_FALSE(Held(3));

  // A finger moving within its lane keeps it; sliding off the lane releases it at once.
  Input::QueuePointerMove(11, On(0) + Vec2{5, 20});
  h->Frames(1);
  EXPECT_TRUE(Lane(0).pressed());
  Input::QueuePointerMove(11, On(1));
  h->Frames(1);
  EXPECT_FALSE(Lane(0).pressed());
  EXPECT_FALSE(Held(0));
  EXPECT_FALSE(Lane(1).pressed()) << "sliding onto a lane does not press it";
  // Lifting it later changes nothing more.
  Input::QueuePointer(false, On(1), 11);
  h->Frames(1);
  EXPECT_FALSE(Lane(1).pressed());
  EXPECT_EQ(gm()->scorer().totalMissed, missed + 2);
}

TEST_F(TouchAndKeysTest, LanesFollowTheBindings) {
  OpenFree(kFreeRules);
  RunToStart();
  h->Frames(1);
  // Both default keys of a lane press it; releasing one of them keeps it held.
  Input::QueueControl("Left", true);
  h->Frames(1);
  EXPECT_TRUE(Input::GetKeyDown(Key::LeftArrow));
  Input::QueueControl("D", true);
  h->Frames(1);
  EXPECT_TRUE(Input::GetKeyDown(Key::LeftArrow)) << "the second key is a press of its own";
  Input::QueueControl("Left", false);
  h->Frames(1);
  EXPECT_TRUE(Input::GetKey(Key::LeftArrow));
  EXPECT_FALSE(Input::GetKeyUp(Key::LeftArrow));
  Input::QueueControl("D", false);
  h->Frames(1);
  EXPECT_TRUE(Input::GetKeyUp(Key::LeftArrow));

  // Rebound: Q plays the left lane, D plays nothing, and a miss on Q counts as the lane's.
  ASSERT_EQ(settings::Bind(settings::Action::Left, 1, "Q"), std::nullopt);
  const int missed = gm()->scorer().totalMissed;
  Input::QueueControl("D", true);
  h->Frames(1);
  EXPECT_FALSE(Input::GetKey(Key::LeftArrow));
  EXPECT_EQ(gm()->scorer().totalMissed, missed);
  Input::QueueControl("D", false);
  Input::QueueControl("Q", true);
  h->Frames(1);
  EXPECT_TRUE(Input::GetKeyDown(Key::LeftArrow));
  EXPECT_EQ(gm()->scorer().totalMissed, missed + 1);
  EXPECT_EQ(receptor(0).animC->lastPlayed(), "left press");
  Input::QueueControl("Q", false);

  // Pause rebound to P: P pauses the song.
  ASSERT_EQ(settings::Bind(settings::Action::Pause, 0, "P"), std::nullopt);
  Input::QueueControl("P", true);
  h->Frames(1);
  EXPECT_EQ(Time::timeScale, 0);
}

}  // namespace
}  // namespace arrowsong::testing
