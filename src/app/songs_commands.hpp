#pragma once
// `arrowsong songs path|list|check|import|remove`: the player's songs folder from the command line.
// What they print is shown with control characters escaped (\xNN): titles come from other people's
// files.

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "content/import_song.hpp"

namespace arrowsong {

// Prints the songs folder of `dataDir`. Returns 0.
int SongsPathCommand(const std::filesystem::path& dataDir, std::ostream& out);
// One line per song: folder, title, difficulties with note counts (from reading the charts), and
// its first problem if any. Returns 0.
int SongsListCommand(const std::filesystem::path& dataDir, std::ostream& out);
// Reads every chart and decodes every track; one line per problem naming the file. Returns 1 if
// any song is broken, else 0.
int SongsCheckCommand(const std::filesystem::path& dataDir, std::ostream& out);
// Imports each source in turn (a failure does not stop the others); one line per song. Returns
// 1 if any failed. A SIGINT or SIGTERM stops the import under way, which leaves the songs folder as
// it was, and returns 128 + the signal.
int SongsImportCommand(const std::filesystem::path& dataDir,
                       const std::vector<std::string>& sources, ImportOptions options,
                       std::ostream& out);
// The names of the built-in free-play songs in the asset tree `assets` (cards that cannot be read
// are skipped).
std::vector<std::string> BuiltInSongNames(const std::filesystem::path& assets);
// Removes the song whose folder or title is `name`, or else the one song whose romanised title it
// is. Returns 1 when there is none, or more than one by that romanised title.
int SongsRemoveCommand(const std::filesystem::path& dataDir, const std::string& name,
                       std::ostream& out);

}  // namespace arrowsong
