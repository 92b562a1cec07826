#include "app/run.hpp"

#include <chrono>
#include <fstream>
#include <iostream>
#include <sstream>

#include "app/harness.hpp"
#include "app/report.hpp"
#include "app/script.hpp"
#include "platform/log.hpp"
#include "platform/prefs.hpp"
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

int RunHeadless(const RunOptions& options) {
  const auto wallStart = std::chrono::steady_clock::now();
  std::vector<ScriptLine> script;
  if (!options.script.empty()) {
    std::ifstream in(options.script);
    if (!in) {
      std::cerr << "arrowsong: cannot read script " << options.script << '\n';
      return 2;
    }
    std::ostringstream text;
    text << in.rdbuf();
    try {
      script = ParseScript(text.str());
      ScriptRunner::Validate(script);
    } catch (const ScriptSyntaxError& e) {
      std::cerr << options.script.string() << ": " << e.what() << '\n';
      return 2;
    }
  }

  HarnessOptions ho;
  ho.assets = options.assets;
  ho.dataDir = options.dataDir.empty() ? Prefs::DefaultDataDir() : options.dataDir;
  ho.seed = options.seed;
  ho.prefs = options.sets;
  Harness harness(std::move(ho));
  for (auto& hook : RunHooks::onStart()) hook(options);

  const std::string start = options.startScene.empty() ? FirstScene() : options.startScene;
  if (start.empty() || !SceneManager::IsRegistered(start)) {
    std::cerr << "arrowsong: no scene named \"" << start << "\"\n";
    return 2;
  }
  harness.engine().LoadSceneNow(start);

  int code = 0;
  if (!script.empty()) {
    ScriptRunner runner(harness);
    try {
      const ScriptResult result = runner.Run(script);
      if (!result.ok) {
        std::cerr << options.script.string() << ":" << result.line << ": expected " << result.message << '\n';
        code = 1;
      }
    } catch (const ScriptSyntaxError& e) {
      std::cerr << options.script.string() << ": " << e.what() << '\n';
      return 2;
    }
  }
  if (code == 0) {
    // Run on for --seconds/--frames; with neither (and no script) until a part says it has seen
    // enough or the game quits.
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
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    try {
      Report::Write(options.report, Report::Build(Time::frameCount, Time::realtimeSinceStartup, wall));
    } catch (const std::exception& e) {
      std::cerr << "arrowsong: " << e.what() << '\n';
      return 2;
    }
  }
  return code;
}

}  // namespace arrowsong
