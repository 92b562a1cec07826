/*
 * Turns a scorer's judged presses into the figures of a results card, and formats scores and
 * milliseconds as text. FiguresOf goes over the presses twice, because the spread needs the
 * finished mean.
 */
#include "screens/result_figures.hpp"

#include <cmath>
#include <cstdio>

namespace arrowsong {

ResultFigures FiguresOf(const Scorer& score) {
  ResultFigures f;
  const std::vector<Judgement>& presses = score.judgedNotes;
  double sum = 0;
  for (const Judgement& j : presses) {
    // A perfect press is on the beat as far as the player can tell: only the others lean.
    if (j.rank() > 0 && j.errorSeconds < 0) ++f.early;
    if (j.rank() > 0 && j.errorSeconds > 0) ++f.late;
    sum += j.errorSeconds;
    f.dots.push_back({j.noteTime + j.errorSeconds, j.errorSeconds, static_cast<int>(j.rank())});
  }
  // With no presses the mean and spread stay 0, which avoids dividing by zero.
  if (presses.empty()) return f;
  const double mean = sum / static_cast<double>(presses.size());
  double squares = 0;
  for (const Judgement& j : presses) squares += (j.errorSeconds - mean) * (j.errorSeconds - mean);
  f.meanErrorMs = mean * 1000;
  f.errorSpreadMs = std::sqrt(squares / static_cast<double>(presses.size())) * 1000;
  return f;
}

std::string ScoreText(int points) {
  std::string digits = std::to_string(points < 0 ? -points : points);
  // Working from the right keeps the positions still to come valid: 1234567 gets its commas at 4,
  // then at 1.
  for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3)
    digits.insert(static_cast<size_t>(i), ",");
  return points < 0 ? "-" + digits : digits;
}

std::string FormatMs(double ms, bool withSign) {
  char text[32];
  // Rounding comes before the sign is chosen, so -0.04 prints as "0.0 ms" without a minus.
  const double shown = std::round(ms * 10) / 10;
  std::snprintf(text, sizeof text, shown > 0 && withSign ? "+%.1f ms" : "%.1f ms",
                shown == 0 ? 0.0 : shown);
  return text;
}

}  // namespace arrowsong
