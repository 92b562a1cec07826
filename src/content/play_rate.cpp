/*
 * Turns a playback rate into a whole percent and back, and reads and prints it as text. Input goes
 * through PercentOf, which refuses whatever is off a step, while NearestPercent serves callers
 * that need an answer for any double. RunRate hands out one process-wide value that can be changed
 * in place.
 */
#include "content/play_rate.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace arrowsong::play_rate {

std::optional<int> PercentOf(double rate) {
  if (!std::isfinite(rate)) return std::nullopt;
  const double percent = rate * 100.0;
  const long nearest = std::lround(percent);
  // 0.55 * 100 may miss 55 by a tiny fraction and still pass; 0.555 lands near 55.5 and is
  // refused.
  if (std::abs(percent - static_cast<double>(nearest)) > 1e-6) return std::nullopt;
  if (nearest < kMinPercent || nearest > kMaxPercent || nearest % kStepPercent != 0)
    return std::nullopt;
  return static_cast<int>(nearest);
}

int NearestPercent(double rate) {
  if (!std::isfinite(rate)) return kNormalPercent;
  // Counts in steps: 0.77 gives 15.4, so 15 steps, or 75.
  const long steps = std::lround(rate * 100.0 / kStepPercent);
  return std::clamp(static_cast<int>(steps) * kStepPercent, kMinPercent, kMaxPercent);
}

double FromPercent(int percent) { return percent / 100.0; }

std::optional<double> Parse(std::string_view text) {
  // Plain decimals only ("1.5", "2", "0.75"): no sign, exponent, spaces or words.
  if (text.empty() || text.size() > 16) return std::nullopt;
  if (std::count(text.begin(), text.end(), '.') > 1) return std::nullopt;
  for (char c : text)
    if (c != '.' && (c < '0' || c > '9')) return std::nullopt;
  // The copy supplies the terminating null strtod needs.
  const double value = std::strtod(std::string(text).c_str(), nullptr);
  const std::optional<int> percent = PercentOf(value);
  if (!percent) return std::nullopt;
  return FromPercent(*percent);
}

std::string Label(double rate) {
  const int percent = NearestPercent(rate);
  char text[16];
  if (percent % 10 == 0)
    std::snprintf(text, sizeof text, "%d.%dx", percent / 100, percent / 10 % 10);
  else
    std::snprintf(text, sizeof text, "%d.%02dx", percent / 100, percent % 100);
  return text;
}

std::string RangeMessage() { return "a rate is 0.5 to 2.0 in steps of 0.05"; }

double& RunRate() {
  static double rate = 1.0;
  return rate;
}

}  // namespace arrowsong::play_rate
