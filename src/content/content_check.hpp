#pragma once
// The invariants the content must keep, checked against the current asset root:
// - the five lists of each week have the same length;
// - no free-play song is named like a fixed store key, like another song, or ends in "_price"
//   (its name is its unlock key);
// - the free-play cards numbered 1 to 18 exist, and the catalogue's lists hold one entry per card;
// - a song of a vocal week (story or free play) names a vocal clip;
// - deep only: every chart a week or the catalogue names reads as a playable chart, and every clip
//   exists and decodes.
// Each line starts with the file it is about.

#include <string>
#include <vector>

namespace arrowsong {

// One line per violation; empty when the content is sound.
std::vector<std::string> CheckContent(bool deep = false);
// Logs each (shallow) violation as an error, the first time it is called in a run.
void LogContentViolationsOnce();

}  // namespace arrowsong
