// The window's clock against a scripted wall clock and sound card.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/media/sdl_audio_clock.hpp"

namespace arrowsong {
namespace {

constexpr double kFrame = 1.0 / 60.0;
constexpr double kBuffer = 512.0 / 48000.0;  // the card's clock moves a buffer at a time

struct Rig {
  double wall = 100;    // the steady clock's epoch is arbitrary
  double playback = 0;  // what the card reports: its exact position, a buffer at a time
  double card = 0;
  AudioFollowingClock clock{[this] { return playback; }, [this] { return wall; }};
  double last = -1;
  double minStep = 1e9, maxStep = -1e9;
  // One frame: wall and card advance, the clock ticks; checks it never goes back.
  double Frame(double cardRate) {
    wall += kFrame;
    card += kFrame * cardRate;
    playback = std::floor(card / kBuffer) * kBuffer;
    const double t = clock.Tick();
    if (last >= 0) {
      EXPECT_GE(t, last) << "stepped back at wall " << wall;
      minStep = std::min(minStep, t - last);
      maxStep = std::max(maxStep, t - last);
    }
    last = t;
    return t;
  }
};

TEST(AudioFollowingClock, RunsOnTheWallClockWithoutACard) {
  double wall = 5;
  AudioFollowingClock clock(nullptr, [&] { return wall; });
  EXPECT_EQ(clock.Tick(), 0);
  wall += 0.25;
  EXPECT_DOUBLE_EQ(clock.Tick(), 0.25);
  EXPECT_FALSE(clock.following());
}

// A card whose crystal runs fast or slow of the wall clock: over a three-minute song real time
// tracks the card, each frame stays within the slew limit, and nothing ever steps back.
TEST(AudioFollowingClock, FollowsACardThatDriftsFromTheWallClock) {
  for (double rate : {1.0, 1.002, 0.998, 1.01}) {
    SCOPED_TRACE(rate);
    Rig rig;
    rig.card = 3.0;  // the card was already playing when the game started
    rig.clock.Tick();
    rig.Frame(rate);
    const double startOut = rig.Frame(rate), startCard = rig.playback;
    EXPECT_TRUE(rig.clock.following());
    double out = startOut;
    for (int i = 0; i < 180 * 60; ++i) out = rig.Frame(rate);
    const double cardElapsed = rig.playback - startCard;
    EXPECT_NEAR(out - startOut, cardElapsed, 0.02) << "real time should follow the card";
    EXPECT_NEAR(rig.clock.drift(), (rate - 1) * rig.clock.followedSeconds(), 0.015)
        << "the drift it reports";
    EXPECT_GE(rig.minStep, kFrame * (1 - AudioFollowingClock::kMaxSlew) - 1e-9);
    EXPECT_LE(rig.maxStep, kFrame * (1 + AudioFollowingClock::kMaxSlew) + 1e-9);
  }
}

TEST(AudioFollowingClock, AStalledOrRestartedCardNeverTakesTimeBack) {
  Rig rig;
  rig.card = 1;
  rig.clock.Tick();
  for (int i = 0; i < 60; ++i) rig.Frame(1.0);
  EXPECT_TRUE(rig.clock.following());
  // The card stops (unplugged): time runs on at the wall's pace.
  const double before = rig.last;
  for (int i = 0; i < 60; ++i) rig.Frame(0.0);
  EXPECT_FALSE(rig.clock.following());
  EXPECT_NEAR(rig.last - before, 1.0, 0.01);
  // It comes back from zero: the clock locks on again from where it is.
  rig.card = 0.01;
  const double resumed = rig.last;
  for (int i = 0; i < 60; ++i) rig.Frame(1.0);
  EXPECT_TRUE(rig.clock.following());
  EXPECT_NEAR(rig.last - resumed, 1.0, 0.02);
}

}  // namespace
}  // namespace arrowsong
