#pragma once
// The scorer: judges a lane press against the chart's notes waiting in that lane (on the song
// clock, at the press's own stamp) and keeps what the play earns: the counts, the combo, the
// danger bar, points, accuracy, grade and the song's bests.

#include <array>
#include <functional>
#include <string>
#include <vector>

#include <limits>

#include "content/replay.hpp"
#include "gameplay/judgement.hpp"
#include "platform/core/object.hpp"

namespace arrowsong {

class FallingNote;
class LaneReceptor;
class SongClock;

// What a press came to.
struct PressResult {
  enum class Kind {
    Hit,       // a note was struck: `judgement` says how well
    GhostTap,  // nothing in reach and ghost tapping is on: nothing counted
    Miss,      // nothing in reach: a miss
  };
  Kind kind = Kind::Miss;
  Judgement judgement;
  // The struck note's hold, seconds (0 for a tap).
  float holdSeconds = 0;
};

// An Object, so the components it is handed to hold a Ref that reads empty once it is gone.
class Scorer : public Object {
 public:
  static constexpr int kLanes = 4;
  // The danger bar: 0 is safe, 1 lost. It starts half way, rises slowly as the song plays and on
  // every miss, and falls on every hit; a song ends lost once it passes kLoseAbove, and won when
  // it ends below kStartBar.
  static constexpr float kStartBar = 0.5f;
  static constexpr float kBarRisePerSecond = 0.01f;
  static constexpr float kLoseAbove = 0.98f;
  static constexpr float kBarFallPerHit = 0.01f;
  // A hit's second step down, for the press itself (a kept hold earns only the first).
  static constexpr float kBarFallPerPress = 0.03f;
  static constexpr float kBarRisePerMiss = 0.02f;
  // The most the bar drifts between two notes of a song from the songs folder, in seconds of
  // rise: one hit's fall, so a play that strikes every note wins however sparse the chart.
  static constexpr double kMaxDriftSecondsPerGap = 4;

  explicit Scorer(const SongClock& clock) : clock_(&clock) {}
  // A copy that reads `clock`.
  Scorer(const Scorer& other, const SongClock& clock) : Scorer(other) { clock_ = &clock; }

  // The receptor of lane 0 left, 1 down, 2 up, 3 right; the scene hands them over as it is built.
  void SetReceptor(int lane, LaneReceptor* receptor);
  LaneReceptor* Receptor(int lane) const;
  const SongClock& clock() const { return *clock_; }

  bool ghostTapping = false;

  // A press of `lane` at `stamp` on the audio device's clock (kNoStamp: this frame). A struck
  // note is judged and counted, and left to its receptor to hold or clear.
  PressResult Press(int lane, double stamp);
  // The same at a time on the song clock; `clockRunning` false: the clock did not run yet, so no
  // note is in reach (a replay's press is judged so).
  PressResult PressAt(int lane, double songTime, bool clockRunning);
  // The lane was let go at `songTime` (told to the recording; the receptor scores holds).
  void Released(int lane, double songTime);
  // Closes every lane's windows that have ended by `songTime`: their unstruck notes are missed.
  void CloseWindows(double songTime);
  // How far the windows have been closed on the song clock.
  double closedTo() const { return closedTo_; }
  // Counts a hit `errorSeconds` early (negative) or late of its note.
  Judgement Judge(int lane, double noteTime, double errorSeconds);
  void NoteMissed(const FallingNote& note);
  void BreakCombo();
  void HoldEnded(bool kept);
  // The bar's rise with the song clock to `songTime` (it holds still whenever the music does).
  void RiseWithSong(double songTime);
  // The song (re)starts at `songTime`: the bar rises from there, not from the chart's start.
  void RiseFrom(double songTime) { barSongTime_ = songTime; }
  // For the songs of the songs folder, which any chart may have made: from now on the bar drifts
  // only from the first of these note times (song seconds) to the last, and at most
  // kMaxDriftSecondsPerGap from one to the next. Without notes it does not drift at all.
  void DriftBetweenNotes(std::vector<double> noteSeconds);
  void BarFallForHit() { bar -= kBarFallPerHit; }
  void BarRiseForMiss() { bar += kBarRisePerMiss; }

  // Told after each counted judgement (the pop-up, the timing line).
  std::function<void(const Judgement&)> judged;
  // Told when the combo breaks.
  std::function<void()> comboBroken;
  // Told of every press and release as it is judged, with what decides it (the replay records).
  std::function<void(const ReplayEvent&)> recorded;

  double accuracyPercent() const;
  std::string grade() const;
  int points() const;
  // Keeps the song's bests of the difficulty `diff` at the rate played (in percent) under
  // `title`; each on its own, so a best accuracy may come from another play than the best combo.
  // A play at one rate is measured against the bests of that rate only.
  void StoreBests(const std::string& title, int diff, int ratePercent = 100);
  // True once StoreBests has replaced an earlier best score of the song (a first play beats none).
  bool beatBestScore() const { return beatBestScore_; }

  // Timing of hits: each judged press's error.
  int timedNotes() const { return timedNotes_; }
  double timingMeanAbsMs() const { return timedNotes_ ? timingAbsSumMs_ / timedNotes_ : 0; }
  // The mean error, negative when the presses came early on the whole.
  double timingMeanMs() const { return timedNotes_ ? timingSumMs_ / timedNotes_ : 0; }
  double timingMaxAbsMs() const { return timingMaxAbsMs_; }
  double lastErrorMs() const { return lastErrorMs_; }
  // The judgement counted last, if any.
  const Judgement* lastJudgement() const { return last_.row ? &last_ : nullptr; }
  // The counts, score and accuracy, as the results show them and a replay keeps them.
  ReplayTally Tally() const;

  float bar = kStartBar;
  // Player notes in the chart.
  int totalArrows = 0;
  int totalClicked = 0;
  // Every miss: presses with nothing in reach and notes that passed unstruck.
  int totalMissed = 0;
  int perfectShot = 0;
  int goodShot = 0;
  int badShot = 0;
  // Notes that left their window unstruck; they count in totalMissed as well.
  int missedNotes = 0;
  int combo = 0;
  int maxCombo = 0;
  int holdsKept = 0;
  int holdsDropped = 0;
  // Every judged press of this song, in the order judged (the run report lists them).
  std::vector<Judgement> judgedNotes;

 private:
  const SongClock* clock_;
  std::array<Ref<LaneReceptor>, kLanes> receptors_;
  int timedNotes_ = 0;
  double timingAbsSumMs_ = 0, timingMaxAbsMs_ = 0, timingSumMs_ = 0;
  double closedTo_ = -std::numeric_limits<double>::infinity();
  double lastErrorMs_ = 0;
  bool beatBestScore_ = false;
  Judgement last_;
  // The song time the bar has risen to.
  double barSongTime_ = 0;
  // Seconds of drift up to a song time: the time itself, or with notes to drift between, the
  // capped gaps up to it.
  double DriftSecondsAt(double songTime) const;
  bool driftBetweenNotes_ = false;
  std::vector<double> driftNotes_;   // sorted
  std::vector<double> driftBefore_;  // drift seconds from the first note up to each note
};

}  // namespace arrowsong
