// The pacer against a simulated display that takes a frame only at its refresh: a present called
// between refreshes returns at the next one.
#include "platform/core/frame_pacer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace arrowsong {
namespace {

constexpr double kRefresh = 1.0 / 60.0;

struct Frame {
  double start, called, returned;
  double unpumped() const { return returned - start; }  // work plus the blocked present
};

// Runs `count` frames whose work takes `work(i)` seconds, starting each as the pacer says once it
// paces (right after the last present before that).
std::vector<Frame> Simulate(int count, const std::function<double(int)>& work, bool vsync = true,
                            double display = kRefresh) {
  FramePacer pacer(kRefresh);
  std::vector<Frame> frames;
  double t = 0.0042;  // out of phase with the refreshes
  for (int i = 0; i < count; ++i) {
    Frame f{t, t + work(i), 0};
    f.returned = vsync ? std::ceil(f.called / display - 1e-9) * display : f.called;
    pacer.Presented(f.called - f.start, f.returned - f.called, f.returned);
    frames.push_back(f);
    t = pacer.pacing() ? std::max(pacer.NextStart(), f.returned) : f.returned;
  }
  return frames;
}

int MissedRefreshes(const std::vector<Frame>& frames, std::size_t from, double display = kRefresh) {
  int missed = 0;
  for (std::size_t i = from + 1; i < frames.size(); ++i)
    missed +=
        static_cast<int>(std::lround((frames[i].returned - frames[i - 1].returned) / display)) - 1;
  return missed;
}

TEST(FramePacer, SteadyWorkWaitsOnlyTheMarginInsidePresent) {
  for (double work : {0.001, 0.003, 0.008, 0.013}) {
    SCOPED_TRACE(work);
    const std::vector<Frame> frames = Simulate(120, [&](int) { return work; });
    // Without pacing the present would block for the rest of each refresh.
    EXPECT_GT(frames[1].returned - frames[1].called, kRefresh - work - 0.004);
    for (std::size_t i = 10; i < frames.size(); ++i) {
      EXPECT_LE(frames[i].returned - frames[i].called, FramePacer::kMarginSeconds + 1e-6) << i;
      EXPECT_LE(frames[i].unpumped(), work + FramePacer::kMarginSeconds + 1e-6) << i;
    }
    EXPECT_EQ(MissedRefreshes(frames, 10), 0);
  }
}

TEST(FramePacer, ASlowFrameCostsAtMostOneRefreshAndIsLeftRoomFor) {
  const std::vector<Frame> frames = Simulate(200, [](int i) { return i == 60 ? 0.011 : 0.003; });
  EXPECT_LE(MissedRefreshes(frames, 10), 1);
  // The frames after it leave room for such a frame again, then forget it.
  EXPECT_EQ(MissedRefreshes(frames, 61), 0);
  EXPECT_GT(frames[70].returned - frames[70].called, 0.007);
  EXPECT_LE(frames[150].returned - frames[150].called, FramePacer::kMarginSeconds + 1e-6);
}

TEST(FramePacer, ADisplayOffItsNominalRateIsFollowed) {
  for (double display : {1 / 62.4, 1 / 59.94, 1 / 59.0}) {
    SCOPED_TRACE(1 / display);
    const std::vector<Frame> frames = Simulate(
        300, [](int) { return 0.004; }, true, display);
    EXPECT_EQ(MissedRefreshes(frames, 100, display), 0);
    for (std::size_t i = 100; i < frames.size(); ++i)
      EXPECT_LE(frames[i].returned - frames[i].called, FramePacer::kMarginSeconds + 0.0002) << i;
  }
}

TEST(FramePacer, WorkLongerThanARefreshStartsAtOnce) {
  const std::vector<Frame> frames = Simulate(60, [](int) { return 0.020; });
  for (std::size_t i = 5; i < frames.size(); ++i)
    EXPECT_NEAR(frames[i].start, frames[i - 1].returned, 1e-9) << i;
}

TEST(FramePacer, ADisplayThatDoesNotWaitIsNotPaced) {
  FramePacer pacer(kRefresh);
  for (int i = 0; i < 10; ++i) pacer.Presented(0.003, 0.0, 0.01 * i);
  EXPECT_FALSE(pacer.pacing());
  // Presents that are slow but return off the refreshes (a window server copying pixels).
  double t = 0.5;
  for (double present : {0.0013, 0.0042, 0.0021, 0.0035, 0.0012, 0.0044, 0.0028, 0.0039}) {
    t += 0.003 + present + 0.0083;
    pacer.Presented(0.003, present, t);
    EXPECT_FALSE(pacer.pacing()) << t;
  }
  // Nor is one that stops waiting (vsync switched off in the settings).
  for (int i = 0; i < 10; ++i) pacer.Presented(0.003, 0.005, 1.0 + kRefresh * i);
  EXPECT_TRUE(pacer.pacing());
  pacer.Presented(0.003, 0.0, 1.2);
  EXPECT_FALSE(pacer.pacing());
}

}  // namespace
}  // namespace arrowsong
