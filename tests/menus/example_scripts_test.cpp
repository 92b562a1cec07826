// The menu journeys under examples/ run green through the headless runner, each on a fresh store.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "../support/harnesses.hpp"
#include "app/ad_script.hpp"
#include "app/autoplay.hpp"
#include "app/run.hpp"
#include "menus/menu_manager.hpp"
#include "platform/core/log.hpp"
#include "platform/data/prefs.hpp"
#include "scenes/consent_scene.hpp"
#include "standins/ad_network.hpp"

namespace arrowsong {
namespace {

// The parameter is a script's file name and the scene its run starts in. The file name also goes
// into the data directory and the test's name, so two entries must not share one.
class ExampleScriptsTest : public ::testing::TestWithParam<std::pair<const char*, const char*>> {
 protected:
  void SetUp() override {
    ResetSharedState();
    RegisterAdCommands();
    InstallGameplayAutomation();
    // The script's name is part of the path, so two scripts do not write into the same store.
    // Clearing it before the run as well as after drops what a killed run left behind.
    dataDir =
        std::filesystem::temp_directory_path() /
        ("arrowsong-menus-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
         "-" + GetParam().first);
    std::filesystem::remove_all(dataDir);
  }
  void TearDown() override {
    std::filesystem::remove_all(dataDir);
    ResetSharedState(false);
  }
  std::filesystem::path dataDir;
};

TEST_P(ExampleScriptsTest, RunsToItsEndWithEveryExpectationMet) {
  RunOptions o;
  o.headless = true;
  o.dataDir = dataDir;
  o.startScene = GetParam().second;
  // Built from the source directory, so the script is found whatever directory the test is run
  // from.
  o.script = std::filesystem::path(ARROWSONG_SOURCE_DIR) / "examples" / GetParam().first;
  EXPECT_EQ(RunHeadless(o), 0) << o.script;
}

INSTANTIATE_TEST_SUITE_P(Menus, ExampleScriptsTest,
                         ::testing::Values(std::pair{"new_player_story.script", kConsentSceneName},
                                           std::pair{"free_play_unlocks.script", kConsentSceneName},
                                           std::pair{"menu_back_navigation.script", kMainScene},
                                           std::pair{"settings.script", kMainScene},
                                           std::pair{"finger_reach.script", kConsentSceneName},
                                           std::pair{"practice.script", kConsentSceneName}),
                         [](const auto& info) {
                           // GoogleTest does not accept a dot in a parameter's name, so the name
                           // is cut at the first one: "settings.script" becomes "settings".
                           std::string name = info.param.first;
                           return name.substr(0, name.find('.'));
                         });

}  // namespace
}  // namespace arrowsong
