/*
 * Matches presses to notes through the lane receptors and turns the outcomes into counts, combo
 * and danger bar, from which points, accuracy and grade are worked out on demand. A press is
 * placed on the song clock, looked up in its receptor, judged, and only then struck. The judgement
 * and combo callbacks run after the counts are updated, while a press is recorded before it is
 * judged.
 */
#include "gameplay/scorer.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "content/progress_store.hpp"
#include "gameplay/falling_note.hpp"
#include "gameplay/lane_receptor.hpp"
#include "gameplay/song_clock.hpp"
#include "platform/data/prefs.hpp"

namespace arrowsong {
namespace {
constexpr double kMsPerSecond = 1000;
}  // namespace

void Scorer::SetReceptor(int lane, LaneReceptor* receptor) {
  receptors_.at(static_cast<size_t>(lane)) = Ref<LaneReceptor>(receptor);
}

LaneReceptor* Scorer::Receptor(int lane) const {
  if (lane < 0 || lane >= kLanes) return nullptr;
  return receptors_[static_cast<size_t>(lane)].get();
}

PressResult Scorer::Press(int lane, double stamp) {
  return PressAt(lane, clock_->SongTimeAt(stamp), clock_->running());
}

PressResult Scorer::PressAt(int lane, double at, bool clockRunning) {
  LaneReceptor* r = Receptor(lane);
  if (!r) throw std::logic_error("lane " + std::to_string(lane) + " has no receptor");
  // closedTo_ goes with the press so that a rejudge can close the same windows first. A press
  // before the clock runs is stored at 0, as its time decides nothing.
  if (recorded)
    recorded({ReplayEvent::Kind::Press, lane, clockRunning, clockRunning ? at : 0, closedTo_});
  PressResult result;
  FallingNote* note = clockRunning ? r->NoteAt(at) : nullptr;
  if (!note) {
    if (ghostTapping) {
      result.kind = PressResult::Kind::GhostTap;
      return result;
    }
    totalMissed += 1;
    BarRiseForMiss();
    BreakCombo();
    result.kind = PressResult::Kind::Miss;
    return result;
  }
  result.kind = PressResult::Kind::Hit;
  result.holdSeconds = note->holdDuration;
  // What is needed from the note is read before Strike, which lets a tap go at once.
  result.judgement = Judge(lane, note->chartTime, at - note->chartTime);
  totalClicked += 1;
  BarFallForHit();
  r->Strike(*note);
  // With BarFallForHit above, a hit takes 0.01 + 0.03 off, so 0.50 becomes 0.46. The bar may leave
  // the range 0 to 1 until RiseWithSong clamps it.
  bar -= kBarFallPerPress;
  return result;
}

void Scorer::Released(int lane, double songTime) {
  if (recorded) recorded({ReplayEvent::Kind::Release, lane, true, songTime, closedTo_});
}

void Scorer::CloseWindows(double songTime) {
  // An earlier time leaves this mark where it is, though the receptors are still given the time as
  // passed.
  closedTo_ = std::max(closedTo_, songTime);
  for (int lane = 0; lane < kLanes; ++lane)
    if (LaneReceptor* r = Receptor(lane)) r->ClosePassedWindows(songTime);
}

ReplayTally Scorer::Tally() const {
  return {perfectShot, goodShot, badShot, totalMissed, maxCombo, points(), accuracyPercent()};
}

Judgement Scorer::Judge(int lane, double noteTime, double errorSeconds) {
  const JudgementRow* row = JudgementFor(errorSeconds);
  // A note is only struck inside its window; a press at its very edge stays the last row's.
  if (!row) row = &kJudgements.back();
  last_ = {lane, noteTime, errorSeconds, row};
  lastErrorMs_ = errorSeconds * kMsPerSecond;
  combo += 1;
  maxCombo = std::max(maxCombo, combo);
  const double absMs = std::abs(lastErrorMs_);
  ++timedNotes_;
  timingAbsSumMs_ += absMs;
  timingSumMs_ += lastErrorMs_;
  timingMaxAbsMs_ = std::max(timingMaxAbsMs_, absMs);
  int* counts[] = {&perfectShot, &goodShot, &badShot};
  *counts[last_.rank()] += 1;
  judgedNotes.push_back(last_);
  if (judged) judged(last_);
  return last_;
}

void Scorer::NoteMissed(const FallingNote&) {
  missedNotes += 1;
  totalMissed += 1;
  BreakCombo();
}

void Scorer::BreakCombo() {
  combo = 0;
  if (comboBroken) comboBroken();
}

void Scorer::HoldEnded(bool kept) {
  if (kept) {
    holdsKept += 1;
    BarFallForHit();
  } else {
    holdsDropped += 1;
  }
}

void Scorer::RiseWithSong(double songTime) {
  // Only forward movement raises the bar: a stopped clock's minus infinity or a jump back adds
  // nothing and keeps barSongTime_. Without note gaps, going from 10 s to 12 s adds 0.02.
  if (songTime > barSongTime_) {
    const double drift = DriftSecondsAt(songTime) - DriftSecondsAt(barSongTime_);
    bar += static_cast<float>(drift) * kBarRisePerSecond;
    barSongTime_ = songTime;
  }
  bar = std::clamp(bar, 0.0f, 1.0f);
}

void Scorer::DriftBetweenNotes(std::vector<double> noteSeconds) {
  std::sort(noteSeconds.begin(), noteSeconds.end());
  driftBetweenNotes_ = true;
  driftNotes_ = std::move(noteSeconds);
  driftBefore_.assign(driftNotes_.size(), 0.0);
  // A running total of capped gaps: notes at 1, 3 and 10 s give 0, 2 and 6, the gap of 7 counting
  // as 4. At 8 s DriftSecondsAt then gives 2 + 4 = 6.
  for (std::size_t i = 1; i < driftNotes_.size(); ++i)
    driftBefore_[i] =
        driftBefore_[i - 1] + std::min(driftNotes_[i] - driftNotes_[i - 1], kMaxDriftSecondsPerGap);
}

double Scorer::DriftSecondsAt(double songTime) const {
  if (!driftBetweenNotes_) return songTime;
  // There is no drift up to the first note, and returning here also keeps the step back from
  // upper_bound inside the vector.
  if (driftNotes_.empty() || !(songTime > driftNotes_.front())) return 0;
  // The last note at or before `songTime`, and the capped time since it (none after the last).
  const auto at = std::upper_bound(driftNotes_.begin(), driftNotes_.end(), songTime) - 1;
  const std::size_t k = static_cast<std::size_t>(at - driftNotes_.begin());
  if (k + 1 == driftNotes_.size()) return driftBefore_[k];
  return driftBefore_[k] + std::min(songTime - *at, kMaxDriftSecondsPerGap);
}

double Scorer::accuracyPercent() const {
  return AccuracyPercent(perfectShot, goodShot, badShot, totalMissed);
}

std::string Scorer::grade() const { return GradeFor(accuracyPercent()); }

int Scorer::points() const { return PointsFor(perfectShot, goodShot, badShot); }

void Scorer::StoreBests(const std::string& title, int diff, int ratePercent) {
  if (title.empty()) return;
  const std::string scoreKey = keys::BestScoreKey(title, diff, ratePercent);
  // Compared before keep overwrites the old score; Find tells a first play from one with a stored
  // score.
  beatBestScore_ = Prefs::Find(scoreKey).has_value() && points() > Prefs::GetInt(scoreKey);
  const auto keep = [](const std::string& key, int value) {
    if (value > Prefs::GetInt(key)) Prefs::SetInt(key, value);
  };
  keep(scoreKey, points());
  // Kept in hundredths of a percent: 97.256 is stored as 9726.
  keep(keys::BestAccuracyKey(title, diff, ratePercent),
       static_cast<int>(std::lround(accuracyPercent() * 100)));
  keep(keys::BestComboKey(title, diff, ratePercent), maxCombo);
}

}  // namespace arrowsong
