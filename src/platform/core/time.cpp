/*
 * Keeps the shared time counters and two clocks, one counting frames and one reading the system's
 * steady clock.
 */
#include "platform/core/time.hpp"

#include <chrono>

namespace arrowsong {
namespace {

double SteadyNow() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

void Time::Reset() {
  timeScale = 1;
  deltaTime = unscaledDeltaTime = 0;
  time = realtimeSinceStartup = 0;
  frameCount = 0;
}

// The count starts at -1, so the first call returns 0.
double VirtualClock::Tick() { return static_cast<double>(++frames_) * frameSeconds_; }

WallClock::WallClock() : start_(SteadyNow()) {}

double WallClock::Tick() { return SteadyNow() - start_; }

}  // namespace arrowsong
