#pragma once
// The ad stand-in's settings from the command line and its lines in run scripts.

#include <string>
#include <vector>

#include "standins/ad_network.hpp"

namespace arrowsong {

// "fill=0.9,init=0.5,length=5,latency=0.5": fill rate 0..1, initialisation delay, ad length and
// load latency in seconds. Keys left out keep their defaults. Throws std::invalid_argument naming
// the bad item.
AdSettings ParseAdSettings(const std::string& text);

// One script line, split into words:
//   ads fill on|off
//   ads next reward|close|fail-display|reward-twice
//   ads init fail|never
//   expect ad showing|none
// False with `error` set when the line is not one of these or its expectation does not hold.
bool RunAdScriptLine(const std::vector<std::string>& words, std::string& error);
// Checks an "ads" line's words without acting on them; throws ScriptSyntaxError.
void CheckAdScriptLine(const std::vector<std::string>& words);

// Installs the pieces a run uses: the "ads" script lines, the --ads option (read from the run's
// extra options, "--ads SETTINGS" or "--ads=SETTINGS"; a bad SETTINGS throws
// std::invalid_argument), the choice between recording and opening web addresses and between ads
// that close by themselves (headless) or by the player (window), and the "ads" section of the run
// report.
void RegisterAdCommands();

}  // namespace arrowsong
