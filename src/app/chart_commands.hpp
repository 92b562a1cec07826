#pragma once
// `arrowsong chart check FILE...` and `arrowsong chart info FILE [--json]`: look at chart files the
// way the game reads them.

#include <ostream>
#include <string>
#include <vector>

namespace arrowsong {

// Reads each file as the game would and prints `FILE: ok`, or one `FILE: WHERE: PROBLEM` line per
// problem (`FILE: cannot open` for a file that cannot be read). Returns 0 when every chart is
// playable, 1 otherwise.
int ChartCheckCommand(const std::vector<std::string>& files, std::ostream& out);

// Prints a chart's title, speed, player and opponent sections and entries, entries per lane,
// entries on no lane, hold entries and the first and last entry times; as one JSON object with
// `json`. Returns 0, or 1 (after printing the problems) when the chart cannot be read or played.
int ChartInfoCommand(const std::string& file, bool json, std::ostream& out);

}  // namespace arrowsong
