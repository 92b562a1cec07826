#include "app/run.hpp"

#include <chrono>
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

std::vector<std::function<void(const RunOptions&)>>& RunHooks::onStart() {
  static std::vector<std::function<void(const RunOptions&)>> h;
  return h;
}

std::vector<std::function<bool()>>& RunHooks::stopWhen() {
  static std::vector<std::function<bool()>> h;
  return h;
}

double WallSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

int LoadScript(const std::filesystem::path& file, std::vector<ScriptLine>& lines) {
  if (file.empty()) return 0;
  std::ifstream in(file);
  if (!in) {
    std::cerr << "arrowsong: cannot read script " << file << '\n';
    return 2;
  }
  std::ostringstream text;
  text << in.rdbuf();
  try {
    lines = ParseScript(text.str());
    ScriptRunner::Validate(lines);
  } catch (const ScriptSyntaxError& e) {
    std::cerr << file.string() << ": " << e.what() << '\n';
    return 2;
  }
  return 0;
}

int DriveRun(Harness& harness, const RunOptions& options, const std::vector<ScriptLine>& script,
             double wallStartSeconds) {
  int code = 0;
  if (!script.empty()) {
    try {
      const ScriptResult result = ScriptRunner(harness).Run(script);
      if (!result.ok) {
        std::cerr << options.script.string() << ":" << result.line << ": expected "
                  << result.message << '\n';
        code = 1;
      }
    } catch (const ScriptSyntaxError& e) {
      std::cerr << options.script.string() << ": " << e.what() << '\n';
      return 2;
    }
  }
  if (code == 0) {
    const bool bounded = options.seconds || options.frames;
    if (options.seconds) harness.Seconds(*options.seconds);
    if (options.frames) harness.Frames(static_cast<int>(*options.frames));
    if (!bounded && script.empty()) {
      auto done = [] {
        for (auto& stop : RunHooks::stopWhen())
          if (stop()) return true;
        return Engine::Get().quitRequested();
      };
      while (!done()) harness.Frames(1);
    }
  }
  if (!options.report.empty()) {
    try {
      Report::Write(options.report, Report::Build(Time::frameCount, Time::realtimeSinceStartup,
                                                  WallSeconds() - wallStartSeconds));
    } catch (const std::exception& e) {
      std::cerr << "arrowsong: " << e.what() << '\n';
      return 2;
    }
  }
  return code;
}

int RunHeadless(const RunOptions& options) {
  const double wallStart = WallSeconds();
  std::vector<ScriptLine> script;
  if (int code = LoadScript(options.script, script)) return code;

  HarnessOptions ho;
  ho.assets = options.assets;
  ho.dataDir = options.dataDir.empty() ? Prefs::DefaultDataDir() : options.dataDir;
  ho.seed = options.seed.value_or(1);
  ho.prefs = options.sets;
  Harness harness(std::move(ho));
  for (auto& hook : RunHooks::onStart()) hook(options);

  const std::string start = options.startScene.empty() ? FirstScene() : options.startScene;
  if (start.empty() || !SceneManager::IsRegistered(start)) {
    std::cerr << "arrowsong: no scene named \"" << start << "\"\n";
    return 2;
  }
  harness.engine().LoadSceneNow(start);
  return DriveRun(harness, options, script, wallStart);
}

}  // namespace arrowsong
