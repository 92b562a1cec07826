#pragma once
// What a results card shows beyond the four counts: how early or late the presses came, their
// mean and spread, and the presses for the timing charts.

#include <string>
#include <vector>

#include "art/art.hpp"
#include "gameplay/scorer.hpp"

namespace arrowsong {

struct ResultFigures {
  // Presses judged below perfect that came before and after their note.
  int early = 0, late = 0;
  double meanErrorMs = 0;    // signed: negative is early on average
  double errorSpreadMs = 0;  // standard deviation of the errors
  std::vector<art::TimingDot> dots;
};

ResultFigures FiguresOf(const Scorer& score);

// "12,345": a score as the play screen and the results card show it.
std::string ScoreText(int points);
// "+3.2 ms" / "-0.4 ms" / "0.0 ms"; without the sign, "3.2 ms".
std::string FormatMs(double ms, bool withSign = true);

}  // namespace arrowsong
