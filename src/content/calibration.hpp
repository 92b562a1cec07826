#pragma once
// The arithmetic of offset calibration: taps against a steady click (or a flashing mark), each
// tap's error against the beat it belongs to, the median and spread of the good ones, and the
// offset they propose. Pure: times in, numbers and a message out.
//
// A tap belongs to the beat nearest to it once the player's own lateness is allowed for (taps are
// matched around their circular mean, so a player 450 ms late on a one-second beat is not split
// between two beats). A tap more than a beat before the first click or after the last one, a tap
// nearer the off-beat than the player's own beat, and a second tap on one beat are dropped.

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace arrowsong::calibration {

inline constexpr int kMinGoodTaps = 16;
inline constexpr int kMaxOffsetMs = 500;

struct Tap {
  double seconds;  // when it came, on the click track's clock
  double errorMs;  // against the beat it belongs to: positive late
  bool kept;
};

struct Result {
  std::vector<Tap> taps;  // in the order given
  int goodTaps = 0;
  double medianMs = 0, spreadMs = 0;  // of the good taps; spread: their standard deviation
  std::optional<int> proposedMs;      // none when too few good taps
  std::string message;                // what the screen says
};

// "+12 ms", "-3 ms", "0 ms": how an offset or an error reads on the screens.
std::string SignedMs(long ms);

// `beats`: the click times, steady and rising; `taps`: the tap times, in order.
Result Evaluate(std::span<const double> beats, std::span<const double> taps,
                int minGoodTaps = kMinGoodTaps);

}  // namespace arrowsong::calibration
