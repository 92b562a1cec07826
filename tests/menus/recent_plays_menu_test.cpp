// The "Recent plays" screen: reached from free play's header, it lists the kept plays newest first,
// says when a file cannot be read, and a row watches its play.

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "../support/harnesses.hpp"
#include "../support/test_folder.hpp"
#include "app/harness.hpp"
#include "content/replay.hpp"
#include "gameplay/game_manager.hpp"
#include "menus/menu_manager.hpp"
#include "menus/recent_plays_menu.hpp"
#include "platform/core/scene.hpp"
#include "platform/data/prefs.hpp"

namespace arrowsong {
namespace {

// Writes replay files straight into a fresh folder, then runs the game headlessly on that same
// folder and checks what the list shows and where its buttons lead. Keep needs no running harness,
// so plays can be saved before Start, or after it if the screen is then refreshed. Text and Active
// look into the running scene, so they need Start first.
class RecentPlaysMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSharedState();
    dir_ = testing::FreshTestFolder("recent-plays");
  }
  void TearDown() override {
    // The harness goes before its data folder, so no running game still uses the files being
    // removed.
    h.reset();
    std::filesystem::remove_all(dir_);
    ResetSharedState(false);
  }
  void Start(const std::string& scene) {
    HarnessOptions o;
    o.dataDir = dir_;
    o.startScene = scene;
    h = std::make_unique<Harness>(std::move(o));
    h->Frames(1);
  }
  // Only the points of the tally are filled in, which is why the row's accuracy reads 0.00%.
  void Keep(const std::string& title, int diff, std::int64_t at, int points) {
    Replay r;
    r.mode = Replay::Mode::FreePlay;
    r.title = title;
    r.diff = diff;
    r.playedAt = at;
    r.tally.points = points;
    r.won = true;
    SaveReplay(ReplaysDir(dir_), r);
  }
  // The type is qualified because this method's own name hides it inside the class.
  std::string Text(const std::string& path) { return h->Get<arrowsong::Text>(path).text; }
  bool Active(const std::string& path) { return h->Find(path)->activeInHierarchy(); }

  std::filesystem::path dir_;
  std::unique_ptr<Harness> h;
};

TEST_F(RecentPlaysMenuTest, ListsTheKeptPlaysNewestFirstAndSaysWhatCannotBeRead) {
  Keep("Brass Orchard", 2, 1798862400, 12300);
  // Played 3600 seconds after the other, so it takes row 0; 1798866000 is 05:00 UTC on 2 January
  // 2027.
  Keep("Quiet Ferry", 0, 1798866000, 4500);
  std::ofstream(ReplaysDir(dir_) / "broken.replay") << "ASRP broken";
  Start(kFreePlayModeScene);
  h->Click("Canvas/Header/RecentPlaysButton");
  h->Frames(2);
  ASSERT_EQ(SceneManager::ActiveSceneName(), kRecentPlaysScene);
  EXPECT_EQ(Text("Canvas/Play0/Song"), "Quiet Ferry  \u00b7  NORMAL  \u00b7  1.00x");
  EXPECT_EQ(Text("Canvas/Play0/Detail"), "2027-01-02 05:00   4500   0.00%   WON");
  EXPECT_EQ(Text("Canvas/Play1/Song"), "Brass Orchard  \u00b7  HARD  \u00b7  1.00x");
  // The unreadable file is counted in the message but takes no row.
  EXPECT_FALSE(Active("Canvas/Play2"));
  EXPECT_EQ(Text("Canvas/Message"), "1 file could not be read.");
  h->Click("Canvas/BackButton");
  h->Frames(2);
  EXPECT_EQ(SceneManager::ActiveSceneName(), kFreePlayModeScene);
}

TEST_F(RecentPlaysMenuTest, WithNoPlaysItSaysSoAndARowWatchesItsPlay) {
  Start(kRecentPlaysScene);
  EXPECT_EQ(Text("Canvas/Message"), RecentPlaysMenu::kNoPlays);
  EXPECT_FALSE(Active("Canvas/Play0"));
  Keep("Quiet Ferry", 0, 1798866000, 4500);
  // The screen opened on an empty folder, so it has to read the folder again before row 0 can be
  // clicked.
  h->Find("RecentPlaysMenu")->GetComponent<RecentPlaysMenu>()->Refresh();
  EXPECT_EQ(Text("Canvas/Message"), "");
  h->Click("Canvas/Play0");
  h->Frames(2);
  ASSERT_EQ(SceneManager::ActiveSceneName(), kGameplayScene);
  // Checked fatally, since the next lines dereference it.
  ASSERT_TRUE(GameManager::instance);
  ASSERT_TRUE(GameManager::instance->watching());
  EXPECT_EQ(GameManager::instance->choice.options.watch->title, "Quiet Ferry");
}

}  // namespace
}  // namespace arrowsong
