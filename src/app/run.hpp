#pragma once
// Running the game from the command line: the options and the headless runner.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace arrowsong {

struct RunOptions {
  bool headless = false;
  std::filesystem::path dataDir;  // empty: the default data directory
  std::filesystem::path assets;   // empty: the default asset root
  std::optional<uint64_t> seed;   // headless runs default to 1, so they repeat
  std::vector<std::pair<std::string, std::string>> sets;  // --set KEY=VALUE
  std::string startScene;                                 // empty: the game's first scene
  std::optional<double> seconds;
  std::optional<long> frames;
  std::filesystem::path script;
  std::filesystem::path report;
  std::vector<std::string>
      extra;  // options the game's parts read for themselves (--autoplay, --ads)
};

// Hooks the game's parts install into a run: applying their own options once the engine exists,
// and saying when an unattended run has seen enough (e.g. after the first song's end).
struct RunHooks {
  static std::vector<std::function<void(const RunOptions&)>>& onStart();
  static std::vector<std::function<bool()>>& stopWhen();
  // Asked when a run ends: a non-empty answer says why the run failed (exit code 1).
  static std::vector<std::function<std::string()>>& failure();
};

// The largest limits a run takes: about 115 days of seconds, and frames as many as an int holds.
inline constexpr double kMaxRunSeconds = 1e7;
inline constexpr long kMaxRunFrames = 2147483647;
// "--seconds" and "--at": a finite number from 0 to kMaxRunSeconds; "--frames": a whole number
// from 0 to kMaxRunFrames. Empty when `text` is one, else why not.
std::string CheckRunSeconds(const std::string& text);
std::string CheckRunFrames(const std::string& text);

// Empty when `file` may take the report (a new path or a regular file), else why not.
std::string CheckReportPath(const std::filesystem::path& file);

// Returns the process exit code: 0 done, 1 a failed expectation or progress that did not reach the
// disk, 2 a bad script.
int RunHeadless(const RunOptions& options);

class Harness;
struct ScriptLine;
// Reads and checks --script before anything runs: 0, or 2 with the message printed.
int LoadScript(const std::filesystem::path& file, std::vector<ScriptLine>& lines);
// Runs the checked script against a booted game, then --seconds/--frames (or, unattended, until a
// part says it has seen enough, the game quits or the harness's loop ends), then writes --report
// with how the run ended ("end") and, when given, the loop's own figures ("loop"). Returns the exit
// code: 128 + the signal when one ended the run, 1 when a write of the run did not reach the disk.
int DriveRun(Harness& harness, const RunOptions& options, const std::vector<ScriptLine>& script,
             double wallStartSeconds, const std::function<nlohmann::json()>& loopReport = nullptr);
double WallSeconds();

}  // namespace arrowsong
