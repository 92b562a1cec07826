#pragma once
// `arrowsong progress show` and `arrowsong progress reset --yes`: look at or wipe the saved
// progress store in a data directory. Each opens the store, does its work and closes it again.

#include <filesystem>
#include <initializer_list>
#include <ostream>
#include <string>

namespace CLI {
class App;
}

namespace arrowsong {

// Lists every stored key with its value, one `key = value` line each, sorted by key; string
// values are quoted, ints bare. Keys that are not plain words are quoted too. A data directory
// without a store is reported and left as it is (nothing is created). Returns 0, or 1 when the
// store cannot be opened.
int ProgressShowCommand(const std::filesystem::path& dataDir, std::ostream& out);

// Removes every stored key but the settings and key bindings (`settings reset` is theirs).
// Refused unless `yes` (the command's --yes): then nothing is touched and 2 is returned. Returns 0
// when cleared or when there is no store, 1 when it cannot be opened or the erasing did not reach
// the disk.
int ProgressResetCommand(const std::filesystem::path& dataDir, bool yes, std::ostream& out);

// Every `--data-dir` option's check: empty when `text` may name a data directory, else why not
// (an empty name would silently mean the default folder).
std::string CheckDataDirOption(const std::string& text);
// Gives each of `commands` a checked `--data-dir`, read into `dir`.
void AddDataDirOption(std::initializer_list<CLI::App*> commands, std::filesystem::path& dir);
// The data directory a command works in: its own `--data-dir`, else the one given before the
// command's name (`beforeCommand`), else the player's default.
std::filesystem::path CommandDataDir(const std::filesystem::path& own,
                                     const std::filesystem::path& beforeCommand);

}  // namespace arrowsong
