// A free-play catalogue with bad cards: a card named after a stored key is refused when the game
// loads the catalogue (the coins survive), and a missing or unreadable card is shown unavailable
// while the rest of the list and Back keep working.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "menu_fixture.hpp"
#include "menus/free_play_menu_manager.hpp"
#include "platform/data/resources.hpp"

namespace arrowsong {
namespace {

namespace fs = std::filesystem;

class FreePlayCatalogueTest : public MenuRun {
 protected:
  void SetUp() override {
    MenuRun::SetUp();
    tree = fs::temp_directory_path() / ("arrowsong-catalogue-" + std::to_string(::getpid()));
    fs::remove_all(tree);
    fs::copy(fs::path(ARROWSONG_SOURCE_DIR) / "tests/fixtures/assets", tree,
             fs::copy_options::recursive);
  }
  void TearDown() override {
    MenuRun::TearDown();
    Resources::SetRoot(Resources::FindDefaultRoot());
    fs::remove_all(tree);
  }
  void WriteCard(int number, const std::string& json) {
    std::ofstream(tree / ("Freeplay/" + std::to_string(number) + ".json"), std::ios::trunc) << json;
  }
  fs::path tree;
};

TEST_F(FreePlayCatalogueTest, BadCardsAreUnavailableAndTheRestOfFreePlayWorks) {
  WriteCard(2, R"({"songNames": "coins", "price": 1, "week": 0})");
  WriteCard(3, R"({"songNames": "settings/volume", "price": 1, "week": 0})");
  WriteCard(4, "{ not json");
  fs::remove(tree / "Freeplay/5.json");
  Boot();
  ASSERT_EQ(Prefs::GetInt(keys::kCoins), 1000);
  Resources::SetRoot(tree);
  Debug::ClearRecords();
  Open(kFreePlayModeScene);
  EXPECT_EQ(Prefs::GetInt(keys::kCoins), 1000) << "a card named \"coins\" wrote over the balance";
  EXPECT_EQ(Prefs::Find("settings/volume"), std::nullopt);
  EXPECT_EQ(TextAt("Canvas/Header/Coins"), "1000");
  for (int card : {2, 3, 4, 5}) {
    SCOPED_TRACE(card);
    const std::string path = "Canvas/List/Content/Unavailable " + std::to_string(card);
    ASSERT_TRUE(Shown(path));
    EXPECT_EQ(TextAt(path + "/Name"), FreePlayMenuManager::kUnavailableCard);
    EXPECT_TRUE(Shown(path + "/Lock"));
    for (const char* button : {"Play", "Unlock", "OUT OF COINS", "Try 1 Time"})
      EXPECT_FALSE(Shown(path + "/" + button)) << button;
    const std::string name = "Freeplay/" + std::to_string(card);
    EXPECT_EQ(
        std::count_if(Debug::Records().begin(), Debug::Records().end(),
                      [&](const LogEntry& e) { return e.text.find(name) != std::string::npos; }),
        1);
  }
  // The good cards are built as usual.
  EXPECT_TRUE(Shown("Canvas/List/Content/Fixture Song 1/Unlock"));
  EXPECT_EQ(Prefs::GetInt(keys::SongPriceKey("Fixture Song 1")), 10);
  h->Click("Canvas/Header/BackButton");
  ASSERT_TRUE(h->RunUntil([&] { return h->ActiveScene() == kGameModesScene; }, 3));
}

}  // namespace
}  // namespace arrowsong
