/*
 * Rebuilds the notes a recorded play had, then runs its presses over them to recount hits, misses
 * and combo. PlayedNotes refuses a replay that does not fit the chart; Rejudge feeds the events in
 * order to a Judge, which keeps a queue of notes for each lane. Windows are closed as far as they
 * were in the play before a press is judged, since the order of misses and hits decides the combo.
 */
#include "gameplay/replay_judge.hpp"

#include <algorithm>
#include <array>
#include <deque>

#include "content/song_reader.hpp"
#include "gameplay/judgement.hpp"

namespace arrowsong {
namespace {

// The chart's lane numbers that name a lane, as the scheduler reads them.
int LaneOf(float chartLane) {
  // Compared exactly: 2.0 gives lane 2, while 2.5 or -1 gives -1, which PlayedNotes drops.
  for (int lane = 0; lane < kLaneCount; ++lane)
    if (chartLane == static_cast<float>(lane)) return lane;
  return -1;
}

// The receptors and the scorer, reduced to what decides the counts.
class Judge {
 public:
  Judge(const std::vector<ReplayNote>& notes, bool ghostTapping) : ghostTapping_(ghostTapping) {
    // Each lane keeps its notes in time order, ties in chart order, as they were made.
    std::vector<ReplayNote> sorted = notes;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const ReplayNote& a, const ReplayNote& b) { return a.time < b.time; });
    for (const ReplayNote& n : sorted) lanes_.at(static_cast<size_t>(n.lane)).push_back({n.time});
  }

  void CloseTo(double songTime) {
    for (auto& lane : lanes_) {
      while (!lane.empty()) {
        Note& n = lane.front();
        // A struck note stays queued until it reaches the front, where it is dropped without a
        // miss.
        if (!n.judged) {
          if (!PastWindow(songTime - n.time)) break;
          n.judged = true;
          Miss();
        }
        lane.pop_front();
      }
    }
  }

  void Press(int lane, bool clockRunning, double songTime) {
    Note* hit = nullptr;
    if (clockRunning)
      for (Note& n : lanes_.at(static_cast<size_t>(lane))) {
        if (n.judged) continue;
        const double error = songTime - n.time;
        // Times never fall along the queue, so the first note still ahead ends the search. A note
        // past its window but not yet closed is stepped over, and CloseTo counts it later.
        if (AheadOfWindow(error)) break;
        if (!PastWindow(error)) {
          hit = &n;
          break;
        }
      }
    if (!hit) {
      if (!ghostTapping_) Miss();
      return;
    }
    hit->judged = true;
    const JudgementRow* row = JudgementFor(songTime - hit->time);
    if (!row) row = &kJudgements.back();
    // In the row order of kJudgements, since the row's distance from the first picks the counter.
    int* counts[] = {&tally_.perfect, &tally_.good, &tally_.bad};
    *counts[row - kJudgements.data()] += 1;
    combo_ += 1;
    tally_.maxCombo = std::max(tally_.maxCombo, combo_);
  }

  ReplayTally Finish() {
    tally_.points = PointsFor(tally_.perfect, tally_.good, tally_.bad);
    tally_.accuracyPercent = AccuracyPercent(tally_.perfect, tally_.good, tally_.bad, tally_.miss);
    return tally_;
  }

 private:
  struct Note {
    double time;
    bool judged = false;
  };
  void Miss() {
    tally_.miss += 1;
    combo_ = 0;
  }

  bool ghostTapping_;
  std::array<std::deque<Note>, kLaneCount> lanes_;
  ReplayTally tally_;
  int combo_ = 0;
};

}  // namespace

std::vector<ReplayNote> PlayedNotes(const Song& song, const Replay& replay) {
  if (replay.loops > 0)
    throw ReplayError(
        "a practice whose loop came round cannot be judged again (its notes came "
        "back each time)");
  if (ChartContentHash(song) != replay.chartHash)
    throw ReplayError("the chart has changed since this play");
  if (PlayerEntryCount(song) != replay.notesPlayed.size())
    throw ReplayError("the replay's notes do not match the chart");
  const std::array<int, 4> map = LaneMap(replay.mods);
  std::vector<ReplayNote> notes;
  std::size_t i = 0;
  for (const ChartSection& section : ChartSections(song)) {
    if (!IsPlayerSection(section)) continue;
    for (const auto& e : SectionEntries(section)) {
      const int lane = LaneOf(e.at(kNoteEntryLane));
      const float timeMs = e.at(kNoteEntryTime);
      // The index moves on for each player entry, even one without a lane; testing the lane first
      // would skip that step and shift the flags of the entries after it.
      if (replay.notesPlayed[i++] && lane >= 0)
        notes.push_back({timeMs * 0.001, map[static_cast<size_t>(lane)]});
    }
  }
  return notes;
}

ReplayTally Rejudge(const std::vector<ReplayNote>& notes, const Replay& replay) {
  Judge judge(notes, replay.ghostTapping);
  double closed = -std::numeric_limits<double>::infinity();
  const auto closeTo = [&](double t) {
    // Closing only goes forward: an event whose closedTo is no greater than an earlier one closes
    // nothing.
    if (t > closed) {
      judge.CloseTo(t);
      closed = t;
    }
  };
  for (const ReplayEvent& e : replay.events) {
    closeTo(e.closedTo);
    if (e.kind == ReplayEvent::Kind::Press) judge.Press(e.lane, e.clockRunning, e.songTime);
  }
  closeTo(replay.endClosedTo);
  return judge.Finish();
}

}  // namespace arrowsong
