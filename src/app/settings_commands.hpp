#pragma once
// `arrowsong settings show`, `arrowsong settings set KEY VALUE` and `arrowsong settings reset
// --yes`: the player's settings from the command line, checked exactly as the settings screen
// checks them.

#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

namespace CLI {
class App;
}

namespace arrowsong {

// Lists every setting (name, value, range, default), every binding and the consent answer. Only
// reads: a data directory without a store shows the defaults, and no file is created, moved aside
// or changed; a read-only store shows. Returns 0, or 1 when the store cannot be read.
int SettingsShowCommand(const std::filesystem::path& dataDir, std::ostream& out);
// KEY is a setting's name (`music-volume`), or `keys.ACTION` for a binding, whose VALUE lists its
// controls with commas (`keys.left "Left,D,Pad DPad Left,Pad X"`), or `consent` (agreed or
// declined). A whole number, or on/off for a setting that is 0 or 1. Returns 0 when stored, 2 with
// a message for an unknown key or a value that is out of range or refused, 1 when the store cannot
// be opened or the value did not reach the disk (nothing is said to be stored then).
int SettingsSetCommand(const std::filesystem::path& dataDir, const std::string& key,
                       const std::string& value, std::ostream& out, std::ostream& err);
// Restores every setting and binding to its default, leaving the progress. Refused (2) without
// `yes`; 1 when the store cannot be opened or the change did not reach the disk.
int SettingsResetCommand(const std::filesystem::path& dataDir, bool yes, std::ostream& out);

// Adds the `settings` subcommand to the command line; the function it returns runs the chosen
// command after parsing and gives its exit code, or nothing when `settings` was not chosen. A
// `--data-dir` given before `settings` (read into `runDataDir`) counts too.
std::function<std::optional<int>()> AddSettingsCommands(CLI::App& app,
                                                        const std::filesystem::path& runDataDir);

}  // namespace arrowsong
