#pragma once
// A gameplay scene on the fixture asset tree, with the store's choices set first.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "../support/harnesses.hpp"
#include "app/harness.hpp"
#include "content/progress_store.hpp"
#include "gameplay/arrow_spawner.hpp"
#include "gameplay/arrow_top_fixed.hpp"
#include "gameplay/game_manager.hpp"
#include "platform/core/log.hpp"
#include "platform/core/time.hpp"
#include "platform/data/prefs.hpp"
#include "scenes/gameplay_scene.hpp"

namespace arrowsong::testing {

inline std::filesystem::path FixtureAssets() {
  return std::filesystem::path(ARROWSONG_SOURCE_DIR) / "tests/fixtures/assets";
}

// Free-play indices of the fixture catalogue.
inline constexpr int kFreeTap = 0, kFreeHolds = 1, kFreeRules = 2, kFreeBroken = 3, kFreeMany = 4;

struct Choice {
  std::string mode = modes::kStoryMode;
  int week = 0;
  int diff = 0;
  int freePlaySong = 0;
  int storySong = 0;
};

class GameplayTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetSharedState(); }
  void TearDown() override {
    h.reset();
    ResetSharedState(false);
  }

  // Opens the gameplay scene with these choices; the song starts 1 s of game time later.
  void Open(const Choice& c, uint64_t seed = 1) {
    h.reset();
    HarnessOptions o;
    o.assets = FixtureAssets();
    o.seed = seed;
    o.ads = adSettings;
    h = std::make_unique<Harness>(std::move(o));
    Prefs::OpenMemory();
    Prefs::SetString(keys::kGameMode, c.mode);
    Prefs::SetInt(keys::kWeek, c.week);
    Prefs::SetInt(keys::kDiff, c.diff);
    Prefs::SetInt(keys::kFreePlaySong, c.freePlaySong);
    GameManager::actualSong = c.storySong;
    h->engine().LoadSceneNow(kGameplaySceneName);
  }
  void OpenFree(int index, int week = 0) {
    Choice c;
    c.mode = modes::kFreePlay;
    c.freePlaySong = index;
    c.week = week;
    Open(c);
  }
  // Runs until the song has started (its notes are scheduled).
  void RunToStart() {
    ASSERT_TRUE(h->RunUntil([&] { return gm() && gm()->gameStarted; }, 3.0)) << LogText();
  }
  bool RunToEnd(double timeout = 120) {
    return h->RunUntil([&] { return gm()->stopGame; }, timeout);
  }

  GameManager* gm() const { return GameManager::instance.get(); }
  ArrowSpawner& spawner() const { return *gm()->GetComponent<ArrowSpawner>(); }
  ArrowTopFixed& receptor(int lane) const { return *gm()->Receptor(lane); }
  // Seconds of real time since the chart's time 0.
  double SongTime() const { return Time::realtimeSinceStartup - gm()->songStartRealTime(); }
  void RunToSongTime(double seconds) {
    ASSERT_TRUE(h->RunUntil([&] { return SongTime() >= seconds; }, seconds + 5));
  }
  int LiveNotes() const;

  static std::string LogText() {
    std::string s;
    for (const auto& r : Debug::Records()) s += r.text + "\n";
    return s;
  }

  AdSettings adSettings;  // the ad service of the next Open
  std::unique_ptr<Harness> h;
};

inline int GameplayTest::LiveNotes() const {
  GameObject* notes = h->Find("Notes");
  return notes ? notes->transform.childCount() : 0;
}

}  // namespace arrowsong::testing
