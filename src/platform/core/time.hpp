#pragma once
// The two clocks. Game time is scaled by timeScale (0 pauses it); real time never is.

#include <memory>

namespace arrowsong {

class Time {
 public:
  static inline float timeScale = 1.0f;  // survives scene loads
  static inline float deltaTime = 0;  // game seconds this frame (the fixed step inside FixedUpdate)
  static inline float unscaledDeltaTime = 0;
  // Small enough that a note falling 700 units/s moves under 3 units a step.
  static inline float fixedDeltaTime = 1.0f / 240.0f;
  static inline double time = 0;  // game seconds since start
  static inline double realtimeSinceStartup = 0;
  static inline long frameCount = 0;
  // A long hitch (a window drag, a debugger) is not simulated as one giant step.
  static constexpr float kMaximumDeltaTime = 1.0f / 3.0f;

  static void Reset();
};

// The source of real time the engine runs on.
class Clock {
 public:
  virtual ~Clock() = default;
  // Called once at the start of each frame; returns seconds since the engine started.
  virtual double Tick() = 0;
};

// Headless: every frame is exactly `frameSeconds` long and nothing sleeps.
class VirtualClock final : public Clock {
 public:
  explicit VirtualClock(double frameSeconds = 1.0 / 60.0) : frameSeconds_(frameSeconds) {}
  double Tick() override;
  double frameSeconds() const { return frameSeconds_; }

 private:
  double frameSeconds_;
  long frames_ = -1;
};

// In the window: a steady wall clock.
class WallClock final : public Clock {
 public:
  WallClock();
  double Tick() override;

 private:
  double start_;
};

}  // namespace arrowsong
