/*
 * Checks the options of a run, plays it through a harness and turns the outcome into an exit code.
 * A headless run loads its script and checks the report path before building the harness, then
 * runs the start hooks, loads the first scene and hands over to the driving function. That one
 * plays the script, then any time or frame limit, then gathers failures and writes the report
 * last. The codes are 0 for success, 1 for a failed run, 2 for unusable input or report, and 128
 * plus the number for a signal.
 */
#include "app/run.hpp"

#include <charconv>
#include <chrono>
#include <cmath>
#include <fstream>
#include <iostream>
#include <sstream>

#include "app/harness.hpp"
#include "app/report.hpp"
#include "app/script.hpp"
#include "platform/core/log.hpp"
#include "platform/data/prefs.hpp"
#include "scenes/all_scenes.hpp"

namespace arrowsong {

// The steady clock has no relation to the date, but clock changes do not disturb it. Only the
// difference between two calls means anything.
double WallSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

int LoadScript(const std::filesystem::path& file, std::vector<ScriptLine>& lines) {
  if (file.empty()) return 0;
  // A FIFO or a device would block the run before it starts, or never end.
  std::error_code ec;
  // Links are followed here, so a link to a regular file passes. A missing file gets this message
  // too.
  if (!std::filesystem::is_regular_file(file, ec)) {
    std::cerr << "arrowsong: the script " << file << " is not a regular file\n";
    return 2;
  }
  std::ifstream in(file);
  if (!in) {
    std::cerr << "arrowsong: cannot read script " << file << '\n';
    return 2;
  }
  std::ostringstream text;
  text << in.rdbuf();
  try {
    lines = ParseScript(text.str());
    // Validating here reports a bad script before the run starts. The lines are already filled by
    // then, so callers should use them only when 0 is returned.
    ScriptRunner::Validate(lines);
  } catch (const ScriptSyntaxError& e) {
    std::cerr << file.string() << ": " << EscapeBytes(e.what()) << '\n';
    return 2;
  }
  return 0;
}

std::string CheckRunSeconds(const std::string& text) {
  double v = 0;
  const char* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, v);
  // The p != end test rejects trailing text: "5s" parses as 5 but stops at the s. from_chars also
  // accepts "nan" and "inf", and a NaN would slip through both range comparisons, hence isfinite.
  if (text.empty() || ec != std::errc() || p != end || !std::isfinite(v) || v < 0 ||
      v > kMaxRunSeconds)
    return "expected seconds from 0 to 1e7, got \"" + text + "\"";
  return "";
}

std::string CheckRunFrames(const std::string& text) {
  long v = 0;
  const char* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, v);
  // "1.5" stops at the point and is refused, and a number too large for a long sets ec.
  if (text.empty() || ec != std::errc() || p != end || v < 0 || v > kMaxRunFrames)
    return "expected a whole number of frames from 0 to " + std::to_string(kMaxRunFrames) +
           ", got \"" + text + "\"";
  return "";
}

std::string CheckReportPath(const std::filesystem::path& file) {
  if (file.empty()) return "";
  std::error_code ec;
  // symlink_status looks at a link itself instead of its target. A path that does not exist is
  // fine, even if the lookup sets ec for it, so the type is tested along with the error.
  const auto status = std::filesystem::symlink_status(file, ec);
  if (ec && status.type() != std::filesystem::file_type::not_found)
    return "cannot use " + file.string() + " for the report: " + ec.message();
  // The report is written beside and renamed over its path, which would replace a link, a FIFO
  // or a device node rather than write to it.
  if (status.type() != std::filesystem::file_type::not_found &&
      status.type() != std::filesystem::file_type::regular)
    return "the report path " + file.string() +
           " is not a regular file; give a new path or a regular file";
  return "";
}

namespace {
// This follows the shell convention: SIGINT (2) gives 130 and SIGTERM (15) gives 143.
constexpr int kSignalExitBase = 128;
}  // namespace

int DriveRun(Harness& harness, const RunOptions& options, const std::vector<ScriptLine>& script,
             double wallStartSeconds, const std::function<nlohmann::json()>& loopReport) {
  int code = 0;
  bool songEnded = false;
  if (!options.script.empty()) {
    try {
      const ScriptResult result = ScriptRunner(harness).Run(script);
      // A window closed or a signal mid-script ends the run; what the script waited for is moot.
      if (!result.ok && !harness.stopped()) {
        std::cerr << options.script.string() << ":" << result.line << ": expected "
                  << EscapeBytes(result.message) << '\n';
        code = 1;
      }
    } catch (const ScriptSyntaxError& e) {
      // A syntax error raised during the run returns at once, without asking the failure hooks or
      // writing a report.
      std::cerr << options.script.string() << ": " << EscapeBytes(e.what()) << '\n';
      return 2;
    }
  }
  // Limits count from the end of the script, and a failed script skips them. A script without
  // limits ends the run when it ends.
  if (code == 0 && !harness.stopped()) {
    if (options.seconds && options.frames)
      harness.FramesOrSeconds(*options.frames, *options.seconds);
    else if (options.seconds)
      harness.Seconds(*options.seconds);
    else if (options.frames)
      harness.Frames(*options.frames);
    else if (options.script.empty()) {
      // Unattended: until a part has seen enough (a song's end, a song that could not start),
      // the game quits, the loop ends (the window closed) or a signal comes.
      auto done = [&] {
        for (auto& stop : RunHooks::stopWhen())
          if (stop()) return songEnded = true;
        return Engine::Get().quitRequested() || harness.stopped();
      };
      while (!done()) harness.Frames(1);
    }
  }
  // Every hook is called, but only the first reason is printed and sets the code. After a failed
  // script, none is.
  for (auto& failed : RunHooks::failure())
    if (std::string why = failed(); !why.empty() && code == 0) {
      std::cerr << "arrowsong: " << why << '\n';
      code = 1;
    }
  // A run that changed progress the disk never got has failed, whatever it played.
  if (Prefs::LostWrites()) {
    std::cerr << "arrowsong: the progress of this run was not saved (" << Prefs::WriteProblem()
              << ")\n";
    if (code == 0) code = 1;
  }
  if (!options.report.empty()) {
    try {
      // The path is checked again because it may have changed while the run went on.
      if (std::string why = CheckReportPath(options.report); !why.empty())
        throw std::runtime_error(why);
      nlohmann::json report = Report::Build(Time::frameCount, Time::realtimeSinceStartup,
                                            WallSeconds() - wallStartSeconds);
      // The first match wins, so the order matters: a run with a seconds limit whose window was
      // closed reports "window", not "limit".
      report["end"] = StopSignal()                        ? "signal"
                      : Engine::Get().quitRequested()     ? "quit"
                      : harness.stopped()                 ? "window"
                      : songEnded                         ? "song"
                      : options.seconds || options.frames ? "limit"
                                                          : "script";
      if (loopReport) report["loop"] = loopReport();
      Report::Write(options.report, report);
    } catch (const std::exception& e) {
      std::cerr << "arrowsong: " << e.what() << '\n';
      // A report that cannot be written outranks the run's own code and the signal code.
      return 2;
    }
  }
  // A signal replaces a code of 1, so the caller sees that the run was cut short.
  if (int signal = StopSignal()) {
    std::cerr << "arrowsong: stopped by signal " << signal << '\n';
    return kSignalExitBase + signal;
  }
  return code;
}

int RunHeadless(const RunOptions& options) {
  const double wallStart = WallSeconds();
  std::vector<ScriptLine> script;
  if (int code = LoadScript(options.script, script)) return code;
  if (std::string why = CheckReportPath(options.report); !why.empty()) {
    std::cerr << "arrowsong: " << why << '\n';
    return 2;
  }

  HarnessOptions ho;
  ho.assets = options.assets;
  ho.dataDir = options.dataDir.empty() ? Prefs::DefaultDataDir() : options.dataDir;
  // Runs without a seed all use 1, so they start from the same seed.
  ho.seed = options.seed.value_or(1);
  ho.prefs = options.sets;
  Harness harness(std::move(ho));
  // The hooks need the harness to exist and run before the first scene loads, so what they set up
  // is in place for it.
  for (auto& hook : RunHooks::onStart()) hook(options);

  const std::string start = options.startScene.empty() ? FirstScene() : options.startScene;
  // An empty name here means that no scene was asked for and there is no first scene either.
  if (start.empty() || !SceneManager::IsRegistered(start)) {
    std::cerr << "arrowsong: no scene named \"" << start << "\"\n";
    return 2;
  }
  harness.engine().LoadSceneNow(start);
  return DriveRun(harness, options, script, wallStart);
}

}  // namespace arrowsong
