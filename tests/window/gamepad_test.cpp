// Gamepads through SDL's virtual joysticks and the real window back end: a pad plugged in mid-song
// plays at once, its presses keep their timestamps (also those made while the loop is busy), Start
// pauses, pulling it out pauses the song, and a pad without a mapping is reported once while its
// buttons can still be bound.

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "../support/harnesses.hpp"
#include "app/harness.hpp"
#include "content/settings.hpp"
#include "gameplay/game_manager.hpp"
#include "gameplay/lane_receptor.hpp"
#include "platform/core/input.hpp"
#include "platform/core/log.hpp"
#include "platform/core/time.hpp"
#include "platform/media/audio_device.hpp"

namespace arrowsong {
namespace {

class GamepadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Debug::SetEcho(false);
    Debug::ClearRecords();
    Time::timeScale = 1;
    // An off-screen window never has the focus, and SDL holds a pad's buttons back from an
    // unfocused game; here no window could ever have it.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    HarnessOptions o = OffscreenOptions(true);
    o.assets = ARROWSONG_SOURCE_DIR "/tests/fixtures/assets";
    o.prefs = {{"Week", "1"}};
    h = std::make_unique<Harness>(std::move(o));
    h->engine().LoadSceneNow("Prototype_Protrait");
    ASSERT_TRUE(h->RunUntil([] { return gm() && gm()->flow().started; }, 5));
    h->Seconds(0.3);
  }
  void TearDown() override {
    for (int index : attached_)
      if (SDL_JoystickIsVirtual(index)) SDL_JoystickDetachVirtual(index);
    h.reset();
    Time::timeScale = 1;
    Debug::SetEcho(true);
  }
  static GameManager* gm() { return GameManager::instance.get(); }
  int Attach(SDL_JoystickType type, int buttons) {
    const int index = SDL_JoystickAttachVirtual(type, 6, buttons, 0);
    EXPECT_GE(index, 0) << SDL_GetError();
    attached_.push_back(index);
    h->Frames(2);
    return index;
  }
  SDL_Joystick* Joystick() {
    EXPECT_FALSE(Input::Pads().empty());
    return Input::Pads().empty() ? nullptr : SDL_JoystickFromInstanceID(Input::Pads().back().id);
  }
  int Warnings(const std::string& containing) {
    int n = 0;
    for (const auto& r : Debug::Records())
      n += r.level == LogLevel::Warning && r.text.find(containing) != std::string::npos;
    return n;
  }

  std::unique_ptr<Harness> h;
  std::vector<int> attached_;
};

TEST_F(GamepadTest, APadPluggedInMidSongPlaysAtOnceAndPullingItOutPauses) {
  ASSERT_TRUE(Input::Pads().empty());
  const int index = Attach(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_BUTTON_MAX);
  ASSERT_EQ(Input::Pads().size(), 1u);
  EXPECT_TRUE(Input::Pads()[0].known);
  SDL_Joystick* pad = Joystick();
  ASSERT_NE(pad, nullptr);

  // The d-pad's left and the face button B play the left and right lanes.
  const int missed = gm()->scorer().totalMissed;
  SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_DPAD_LEFT, 1);
  SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_B, 1);
  h->Frames(1);
  EXPECT_TRUE(Input::GetKeyDown(Key::LeftArrow));
  EXPECT_TRUE(Input::GetKeyDown(Key::RightArrow));
  EXPECT_GE(Input::KeyDownTimestamp(Key::LeftArrow), 0) << "a pad press keeps its event's time";
  EXPECT_EQ(gm()->scorer().totalMissed, missed + 2);
  EXPECT_EQ(gm()->Receptor(0)->animC->lastPlayed(), "left press");
  SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_DPAD_LEFT, 0);
  h->Frames(1);
  EXPECT_TRUE(Input::GetKeyUp(Key::LeftArrow));
  EXPECT_TRUE(Input::GetKey(Key::RightArrow));

  // Pulled out mid-song, with B still held: the song pauses and no lane stays down.
  ASSERT_EQ(SDL_JoystickDetachVirtual(index), 0) << SDL_GetError();
  h->Frames(2);
  EXPECT_TRUE(Input::Pads().empty());
  EXPECT_EQ(Time::timeScale, 0);
  EXPECT_TRUE(gm()->flow().stopped);
  EXPECT_FALSE(Input::GetKey(Key::RightArrow));
}

// The main thread does not pump for 40 ms (a present that blocks, a slow frame): a press made
// meanwhile keeps the moment it was made, and one let go of before the next pump is not lost.
TEST_F(GamepadTest, PressesWhileTheLoopIsBusyKeepTheirMomentAndAreNotLost) {
  Attach(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_BUTTON_MAX);
  SDL_Joystick* pad = Joystick();
  ASSERT_NE(pad, nullptr);
  const auto busy = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    busy(5);
    const double down = MonotonicSeconds();
    SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_DPAD_LEFT, 1);
    busy(15);
    const double up = MonotonicSeconds();
    SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_DPAD_LEFT, 0);
    busy(25);
    h->Frames(1);
    std::vector<KeyEvent> left;
    for (const KeyEvent& e : Input::KeyEvents())
      if (e.key == Key::LeftArrow) left.push_back(e);
    ASSERT_EQ(left.size(), 2u) << "the press was lost";
    EXPECT_TRUE(left[0].down);
    EXPECT_FALSE(left[1].down);
    // Read every millisecond: a loaded machine may hold the reader back a little, never 25 ms.
    EXPECT_GE(left[0].stamp, down - 0.0005);
    EXPECT_LE(left[0].stamp, down + 0.010);
    EXPECT_GE(left[1].stamp, up - 0.0005);
    EXPECT_LE(left[1].stamp, up + 0.010);
    h->Frames(1);
  }
}

TEST_F(GamepadTest, StartPauses) {
  Attach(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_BUTTON_MAX);
  SDL_Joystick* pad = Joystick();
  ASSERT_NE(pad, nullptr);
  ASSERT_EQ(SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_START, 1), 0) << SDL_GetError();
  h->Frames(1);
  EXPECT_EQ(Time::timeScale, 0);
}

TEST_F(GamepadTest, APadWithoutAMappingIsReportedOnceAndItsButtonsCanBeBound) {
  const int first = Attach(SDL_JOYSTICK_TYPE_UNKNOWN, 4);
  ASSERT_EQ(Input::Pads().size(), 1u);
  EXPECT_FALSE(Input::Pads()[0].known);
  EXPECT_EQ(Warnings("no known mapping"), 1);
  ASSERT_EQ(settings::Bind(settings::Action::Up, 3, "Joy 2"), std::nullopt);
  SDL_Joystick* pad = Joystick();
  ASSERT_NE(pad, nullptr);
  SDL_JoystickSetVirtualButton(pad, 2, 1);
  h->Frames(1);
  EXPECT_TRUE(Input::GetKeyDown(Key::UpArrow));
  SDL_JoystickSetVirtualButton(pad, 2, 0);
  h->Frames(1);
  EXPECT_TRUE(Input::GetKeyUp(Key::UpArrow));

  // The same pad again: no second report.
  SDL_JoystickDetachVirtual(first);
  h->Frames(2);
  Attach(SDL_JOYSTICK_TYPE_UNKNOWN, 4);
  EXPECT_EQ(Input::Pads().size(), 1u);
  EXPECT_EQ(Warnings("no known mapping"), 1);
}

}  // namespace
}  // namespace arrowsong
