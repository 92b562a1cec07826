// The example scripts of the results and pause journeys run as written, on the game's own assets.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "../support/harnesses.hpp"
#include "app/ad_script.hpp"
#include "app/autoplay.hpp"
#include "app/harness.hpp"
#include "app/script.hpp"
#include "gameplay/game_manager.hpp"
#include "platform/core/log.hpp"
#include "platform/core/time.hpp"
#include "platform/media/audio_source.hpp"
#include "scenes/gameplay_scene.hpp"
#include "standins/ad_network.hpp"

namespace arrowsong {
namespace {

// Runs each example script from start to end in a fresh harness, one parameterised test per
// script. A case supplies the stored preferences and first scene its script expects, with the
// gameplay scene as the default. The fixture registers the automation and ad commands before the
// script is parsed and run, and a failure reports the script's name, line and message.
struct Journey {
  const char* script;
  std::vector<std::pair<std::string, std::string>> prefs;
  const char* startScene = kGameplaySceneName;
};

// GoogleTest finds this by argument lookup and prints the script name for a failing case instead
// of the struct's raw bytes.
void PrintTo(const Journey& j, std::ostream* os) { *os << j.script; }

class JourneyTest : public ::testing::TestWithParam<Journey> {
 protected:
  void SetUp() override {
    ResetSharedState();
    InstallGameplayAutomation();
    RegisterAdCommands();
  }
  void TearDown() override { ResetSharedState(false); }
};

TEST_P(JourneyTest, RunsToItsEnd) {
  const std::filesystem::path file =
      std::filesystem::path(ARROWSONG_SOURCE_DIR) / "examples" / GetParam().script;
  std::ifstream in(file);
  ASSERT_TRUE(in) << file;
  std::stringstream text;
  text << in.rdbuf();
  HarnessOptions o;
  o.prefs = GetParam().prefs;
  o.startScene = GetParam().startScene;
  Harness h(std::move(o));
  const ScriptResult r = ScriptRunner(h).Run(ParseScript(text.str()));
  EXPECT_TRUE(r.ok) << GetParam().script << ":" << r.line << ": " << r.message;
  // Autoplay and the listener volume are not owned by the harness, so they are put back for the
  // next test in this process.
  EnableAutoplay(false);
  AudioListener::SetVolume(1);
}

INSTANTIATE_TEST_SUITE_P(
    Examples, JourneyTest,
    ::testing::Values(Journey{"results_lose.script", {{"Week", "0"}, {"gamemode", "storymode"}}},
                      Journey{"results_win.script",
                              {{"gamemode", "freeplay"}, {"freeplaysong", "17"}, {"Week", "0"}}},
                      Journey{"pause.script", {{"Week", "0"}, {"gamemode", "storymode"}}},
                      Journey{"results_claim.script", {}, "Consent"}),
    [](const auto& info) {
      // Test names may not contain a dot, so "pause.script" becomes "pause".
      std::string name = info.param.script;
      return name.substr(0, name.find('.'));
    });

}  // namespace
}  // namespace arrowsong
