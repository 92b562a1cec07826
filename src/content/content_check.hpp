#pragma once
// The invariants the content must keep, checked against the current asset root:
// - the five lists of each week have the same length;
// - no free-play song is named like a fixed store key, like another song, or ends in "_price"
//   (its name is its unlock key);
// - the free-play cards numbered 1 to 18 exist, and the catalogue's lists hold one entry per card.

#include <string>
#include <vector>

namespace arrowsong {

// One line per violation; empty when the content is sound.
std::vector<std::string> CheckContent();
// Logs each violation as an error, the first time it is called in a run.
void LogContentViolationsOnce();

}  // namespace arrowsong
