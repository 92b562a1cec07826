#pragma once
// Checks generated songs against their own audio: every chart entry must fall where a sung note is
// heard to start, and inside the song.

#include <ostream>
#include <string>

namespace songgen {

inline constexpr double kOnsetToleranceMs = 10.0;

// Checks every chart (*.json) in every folder of `assetDir`/Songs against that folder's
// Voices.ogg. Writes one line per fault (a few per chart at most) and a summary; returns the number
// of faults.
int CheckOnsets(const std::string& assetDir, std::ostream& report);

}  // namespace songgen
