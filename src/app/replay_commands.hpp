#pragma once
// `arrowsong replay list|show FILE|verify FILE`: the plays kept in the replays folder.

#include <CLI/CLI.hpp>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

namespace arrowsong {

struct Replay;

// One line per readable replay, newest first: file, song, difficulty, rate, date, score; then one
// line per file that could not be read. Returns 0.
int ReplayListCommand(const std::filesystem::path& dataDir, std::ostream& out);
// What the replay holds. Returns 0, or 2 when it cannot be read.
int ReplayShowCommand(const std::filesystem::path& dataDir, const std::string& file,
                      std::ostream& out);
// Judges the replay's presses again against its chart as the game would load it now. Returns 0
// when every count, the score and the accuracy come out as recorded; 1 on any difference, when the
// chart has changed since or cannot be found; 2 when the replay cannot be read.
int ReplayVerifyCommand(const std::filesystem::path& dataDir, const std::filesystem::path& assets,
                        const std::string& file, std::ostream& out);

// The chart `replay` was played on, read as the game reads it now (the asset root and the songs
// folder set). Throws naming what is missing.
std::shared_ptr<const struct Song> ReplayChart(const Replay& replay);

// Adds the `replay` commands; the function runs the one chosen (nothing when none was).
// `runDataDir` and `runAssets` are the options given before the command.
std::function<std::optional<int>()> AddReplayCommands(CLI::App& app,
                                                      const std::filesystem::path& runDataDir,
                                                      const std::filesystem::path& runAssets);

}  // namespace arrowsong
