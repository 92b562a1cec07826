#pragma once
// The one table of timing windows: a press is judged by its own error against its own note.
// Perfect, Good and Bad are the judgement zones' words; accuracy weights and grades live here too.

#include <array>
#include <cmath>
#include <cstddef>
#include <string>

namespace arrowsong {

struct JudgementRow {
  const char* word;        // also the judgement zone's word and the pop-up's picture
  double maxErrorSeconds;  // |press time - note time| up to this, inclusive
  int points;              // towards the song's score
  double accuracyWeight;   // a perfect hit counts 1
};

// Every note has its own window: ±0.2 s, the 0.4 s window around the note's time.
inline constexpr double kHitWindowHalfSeconds = 0.2;

inline constexpr std::array<JudgementRow, 3> kJudgements = {{
    {"Perfect", 0.045, 300, 1.0},
    {"Good", 0.090, 200, 0.65},
    {"Bad", kHitWindowHalfSeconds, 100, 0.3},
}};

// A press this far from its note's time still hits; floating error in stamps must not turn an
// edge case over.
inline constexpr double kWindowEpsilon = 1e-9;

// Where a press `errorSeconds` from a note's time (negative early) stands to the note's window.
inline bool AheadOfWindow(double errorSeconds) {
  return errorSeconds < -kHitWindowHalfSeconds - kWindowEpsilon;
}
inline bool PastWindow(double errorSeconds) {
  return errorSeconds > kHitWindowHalfSeconds + kWindowEpsilon;
}

// The row for a press `errorSeconds` early (negative) or late, or nullptr outside the window.
inline const JudgementRow* JudgementFor(double errorSeconds) {
  const double e = std::abs(errorSeconds);
  for (const JudgementRow& row : kJudgements)
    if (e <= row.maxErrorSeconds + kWindowEpsilon) return &row;
  return nullptr;
}

// One judged press: its lane, its note's chart time, how far off it was and the table's row.
struct Judgement {
  int lane = -1;
  double noteTime = 0;      // seconds on the song clock
  double errorSeconds = 0;  // negative early
  const JudgementRow* row = nullptr;
  // The row's place in the table: 0 perfect, 1 good, 2 bad.
  size_t rank() const { return static_cast<size_t>(row - kJudgements.data()); }
};

struct GradeRow {
  const char* grade;
  double minAccuracyPercent;
};

inline constexpr std::array<GradeRow, 5> kGrades = {{
    {"S", 95},
    {"A", 90},
    {"B", 80},
    {"C", 70},
    {"D", 0},
}};

// Accuracy from the results' four counts: each hit weighed by its judgement, each miss 0.
inline double AccuracyPercent(int perfect, int good, int bad, int miss) {
  const int judged = perfect + good + bad + miss;
  if (judged <= 0) return 0;
  const double sum = perfect * kJudgements[0].accuracyWeight +
                     good * kJudgements[1].accuracyWeight + bad * kJudgements[2].accuracyWeight;
  return 100.0 * sum / judged;
}

inline std::string GradeFor(double accuracyPercent) {
  for (const GradeRow& row : kGrades)
    if (accuracyPercent >= row.minAccuracyPercent) return row.grade;
  return kGrades.back().grade;
}

inline int PointsFor(int perfect, int good, int bad) {
  return perfect * kJudgements[0].points + good * kJudgements[1].points +
         bad * kJudgements[2].points;
}

}  // namespace arrowsong
