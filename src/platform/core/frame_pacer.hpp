#pragma once
// When to start the next frame on a display that waits for its refresh.
//
// With vsync, presenting a frame blocks until the display takes it, and input is not pumped while
// it blocks: a press made then is stamped when the block ends, up to a whole refresh late. So the
// frame starts late enough that its present waits only a moment: the next refresh, less what the
// frame's work has recently taken, less a margin. Until then the run loop pumps input.

#include <array>
#include <cstddef>

namespace arrowsong {

class FramePacer {
 public:
  // A present that returns sooner than this did not wait for the display.
  static constexpr double kWaitedSeconds = 0.0005;
  // How far from the refresh's phase a present may return and still count as having waited for it.
  static constexpr double kPhaseSeconds = 0.002;
  // Slack left before the refresh for a frame that takes longer than the recent ones.
  static constexpr double kMarginSeconds = 0.003;

  explicit FramePacer(double refreshSeconds);

  // After each frame: how long its work took before presenting, how long the present blocked, and
  // when the present returned.
  void Presented(double workSeconds, double presentSeconds, double presentedAt);

  // True once presents are seen to wait for the display's refreshes (vsync in effect); until then,
  // or when they stop doing so, frames are paced some other way.
  bool pacing() const { return waitedInARow_ >= kFramesToTrust; }
  // When the next frame should start, on the clock `presentedAt` was read from.
  double NextStart() const;
  // The longest recent work, which the start leaves room for.
  double workEstimate() const;
  // The middle of the recent work: what a frame usually takes.
  double typicalWork() const;
  double refreshSeconds() const { return refresh_; }

 private:
  static constexpr int kFramesToTrust = 3;
  static constexpr double kPeriodFollow = 0.05;
  static constexpr std::size_t kWindow = 32;

  double refresh_;
  double lastRefresh_ = 0;  // when the display last took a frame
  std::array<double, kWindow> work_{};
  std::size_t next_ = 0;
  int waitedInARow_ = 0;
};

}  // namespace arrowsong
