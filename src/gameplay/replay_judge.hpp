#pragma once
// Judging a replay again without playing it: its presses against the chart's notes by the rules of
// the scorer and the receptors, to the very press, so a replay of any play gives back exactly what
// that play earned.

#include <vector>

#include "content/replay.hpp"

namespace arrowsong {

struct Song;

// A note as the play met it: on its lane after the mods, at its time on the song clock.
struct ReplayNote {
  double time;
  int lane;
};

// The notes of `song` that `replay`'s play had, on the lanes its mods put them. Throws ReplayError
// when the chart is not the one played (its hash or its number of notes differ).
std::vector<ReplayNote> PlayedNotes(const Song& song, const Replay& replay);

// What the replay's presses earn against `notes`, with its ghost tapping, up to its end.
ReplayTally Rejudge(const std::vector<ReplayNote>& notes, const Replay& replay);

}  // namespace arrowsong
