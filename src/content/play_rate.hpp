#pragma once
// The rates a song can be played at: 0.5x to 2.0x in steps of 0.05, the pitch kept. A rate is
// carried as a double (PlayOptions::rate) and named by its whole percent (50 to 200), which is
// exact: the stored bests and the texts go by the percent.

#include <optional>
#include <string>
#include <string_view>

namespace arrowsong::play_rate {

inline constexpr int kMinPercent = 50;
inline constexpr int kMaxPercent = 200;
inline constexpr int kStepPercent = 5;
inline constexpr int kNormalPercent = 100;

// The percent of `rate` when it is one of the steps (to within a rounding), otherwise nothing.
std::optional<int> PercentOf(double rate);
// The percent of a rate the game has already checked: the nearest step, held within the range.
int NearestPercent(double rate);
double FromPercent(int percent);
// Reads a rate as the command line gives it ("1.5", "0.75", "2"), one of the steps or nothing.
std::optional<double> Parse(std::string_view text);
// "1.0x", "0.75x", "1.5x", "2.0x": at least one decimal, none needless beyond it.
std::string Label(double rate);
// The message a rate that is not one of the steps is refused with.
std::string RangeMessage();

// The rate every song of this run is chosen at unless a menu picks another: 1, or what the
// command line's --rate said.
double& RunRate();

}  // namespace arrowsong::play_rate
