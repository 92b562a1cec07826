// The My songs part of free play: after the 18 built-in cards, the folder's songs with their
// difficulties, free to play; broken ones greyed with their error; the list read on each visit.

#include <gtest/gtest.h>

#include "../support/song_folders.hpp"
#include "content/player_songs.hpp"
#include "menu_fixture.hpp"
#include "menus/free_play_menu_manager.hpp"
#include "menus/my_songs_menu.hpp"
#include "menus/song_list_scroller.hpp"

namespace arrowsong {
namespace {

using testing::MakeSongFolder;
using testing::TempFolder;
using testing::WriteText;

constexpr const char* kContent = "Canvas/List/Content";

// Each test fills its own temporary folder with songs, boots to the title, and only then opens
// free play, because the menu reads the folder when its scene is entered.
class MySongsMenuTest : public MenuRun {
 protected:
  // The folder setting, the file picker and the import notice are shared state that outlives a
  // test, so they are reset here even when an ASSERT leaves a test early. The base teardown goes
  // first and destroys the running game before the settings under it change.
  void TearDown() override {
    MenuRun::TearDown();
    SetPlayerSongsFolder({});
    MySongsMenu::pickFiles = nullptr;
    MySongsMenu::importNotice.clear();
  }
  // Sets the folder again on each call, so it also restores it after a test has cleared it. This
  // has to come before Open, as the list is built on the visit.
  void OpenFreePlay() {
    SetPlayerSongsFolder(tmp.path());
    Open(kFreePlayModeScene);
  }
  // Builds an object path: folder "Moss Clock" with part "Hard/Notes" gives the content path, a
  // slash, the card prefix directly followed by "Moss Clock", then "/Hard/Notes". An empty part
  // gives the card itself.
  std::string Card(const std::string& folder, const std::string& part = "") const {
    return std::string(kContent) + "/" + MySongsMenu::kCardPrefix + folder +
           (part.empty() ? "" : "/" + part);
  }
  // Names of the content's direct children in list order, leaving out those switched off, so an
  // index here is a position among the active items.
  std::vector<std::string> ShownItems() const {
    std::vector<std::string> names;
    for (const Transform* t : h->Find(kContent)->transform.children())
      if (t->gameObject()->activeSelf()) names.push_back(t->gameObject()->name);
    return names;
  }
  // The player's songs come after 18 built-in cards, so a test scrolls down before it clicks one.
  // The extra frame lets the new offset take effect.
  void ScrollToEnd() {
    auto& scroller = h->Get<SongListScroller>("Canvas/List");
    scroller.ScrollTo(scroller.maxOffset());
    h->Frames(1);
  }

  TempFolder tmp;
};

TEST_F(MySongsMenuTest, TheFoldersSongsFollowTheBuiltInCardsWithTheirDifficulties) {
  // The folders are made in the order Moss, Fern, Hollow, while the cards are expected as Fern,
  // Hollow, Moss: the menu must sort them.
  MakeSongFolder(tmp.path() / "Moss Clock", "Moss Clock", {"easy", "hard"});
  MakeSongFolder(tmp.path() / "Fern Relay", "Fern Relay", {"normal"});
  WriteText(tmp.path() / "Fern Relay" / kManifestName,
            "{\"title\": \"Fern Relay\", \"artist\": \"Pale Yard\", \"notes\": {\"normal\": 4}}");
  // A chart with no music file beside it is what makes this song broken.
  std::filesystem::create_directories(tmp.path() / "Hollow Drum");
  WriteText(tmp.path() / "Hollow Drum" / "normal.json", "{}");
  Boot();
  OpenFreePlay();
  const auto items = ShownItems();
  // 18 built-in cards, one header and three folder songs make 22. This is an ASSERT because the
  // checks below index up to 21.
  ASSERT_EQ(items.size(), 18u + 1 + 3);
  EXPECT_EQ(items[18], MySongsMenu::kHeaderName) << "after the 18 built-in cards";
  EXPECT_EQ(items[19], std::string(MySongsMenu::kCardPrefix) + "Fern Relay");
  EXPECT_EQ(items[20], std::string(MySongsMenu::kCardPrefix) + "Hollow Drum");
  EXPECT_EQ(items[21], std::string(MySongsMenu::kCardPrefix) + "Moss Clock");
  // The broken song is counted too.
  EXPECT_EQ(TextAt(std::string(kContent) + "/MySongs/Hint"), "3 songs from your songs folder");

  EXPECT_EQ(TextAt(Card("Fern Relay", "Name")), "Fern Relay");
  EXPECT_EQ(TextAt(Card("Fern Relay", "Details")), "Pale Yard  \u00b7  0:03")
      << "the artist, then the chart's length (a chart without a tempo gives none)";
  EXPECT_EQ(TextAt(Card("Fern Relay", "Normal/Notes")), "4 notes") << "as song.json says";
  // Charts are read in the frames after the menu opens, so a count that comes from the chart
  // itself needs a few frames to appear.
  h->Frames(3);
  EXPECT_EQ(TextAt(Card("Moss Clock", "Hard/Notes")), "4 notes") << "counted once read";
  EXPECT_TRUE(h->Find(Card("Fern Relay", "Normal")));
  EXPECT_FALSE(h->Find(Card("Fern Relay", "Easy")));
  EXPECT_TRUE(h->Find(Card("Moss Clock", "Easy")));
  EXPECT_TRUE(h->Find(Card("Moss Clock", "Hard")));
  EXPECT_FALSE(h->Find(Card("Moss Clock", "Normal")));
  // Free: no price, lock, unlock or ad control on any of them.
  for (const char* folder : {"Fern Relay", "Moss Clock", "Hollow Drum"})
    for (const char* part : {"Lock", "Unlock", "Try 1 Time", "OUT OF COINS"})
      EXPECT_FALSE(h->Find(Card(folder, part))) << folder << " " << part;
  // Broken: greyed, its error, and nothing to press.
  EXPECT_EQ(TextAt(Card("Hollow Drum", MySongsMenu::kErrorName)),
            "no instrumental track (inst.ogg, inst.wav or inst.mp3)");
  EXPECT_NE(h->Get<Image>(Card("Hollow Drum")).color, Color::White());
  for (const char* part : {"Easy", "Normal", "Hard"})
    EXPECT_FALSE(h->Find(Card("Hollow Drum", part)));
}

TEST_F(MySongsMenuTest, ABrokenChartGreysItsCardOnceReadAndCannotBeStarted) {
  // These five sort before Glass Orchard, which puts it at index 5, late enough to be still unread
  // when the test picks it.
  for (const char* name : {"Alder Road", "Bright Sill", "Cinder Gate", "Dune Lamp", "Eel Creek"})
    MakeSongFolder(tmp.path() / name, name, {"normal"});
  // The header looks right; only reading the chart shows the fault.
  MakeSongFolder(tmp.path() / "Glass Orchard", "Glass Orchard", {"normal"});
  // Valid JSON, but song.notes is a number where a chart holds a list, so the fault lies in the
  // content and not in the syntax.
  WriteText(tmp.path() / "Glass Orchard" / "normal.json",
            "{\"song\": {\"song\": \"Glass Orchard\", \"notes\": 3}}");
  Boot();
  OpenFreePlay();
  auto& mine = h->Get<MySongsMenu>("MySongsMenu");
  // The pick below encodes song index times 3 plus difficulty, so it names Glass Orchard only if
  // all six songs were found.
  ASSERT_EQ(mine.songs().size(), 6u);
  ASSERT_TRUE(h->Find(Card("Glass Orchard", "Normal"))) << "not read yet";
  // Picked before the menu came to it: read then, greyed, and nothing starts.
  mine.PlayMySong(5 * 3 + kDiffNormal);
  EXPECT_FALSE(ChosenPlayerSong());
  h->Frames(1);
  EXPECT_FALSE(h->Find(Card("Glass Orchard", "Normal")));
  // rfind from position 0 returns 0 only when the text starts with this prefix, so the rest of the
  // message is free to change.
  EXPECT_EQ(
      TextAt(Card("Glass Orchard", MySongsMenu::kErrorName)).rfind("normal.json: song.notes", 0),
      0u);
  // Time for the remaining charts to be read, and for a wrongly started song to change the scene.
  h->Frames(10);
  EXPECT_EQ(h->ActiveScene(), kFreePlayModeScene);
  for (const char* name : {"Alder Road", "Eel Creek"})
    EXPECT_TRUE(h->Find(Card(name, "Normal"))) << "good songs stay as they were";
}

TEST_F(MySongsMenuTest, PickingADifficultyStartsTheSongForFree) {
  MakeSongFolder(tmp.path() / "Moss Clock", "Moss Clock", {"easy", "hard"});
  // A new player would start with 1000 coins; a stored balance of zero shows that the song needs
  // none.
  Boot({{keys::kGdprSet, "1"}, {keys::kCoins, "0"}});
  OpenFreePlay();
  ScrollToEnd();
  h->Click(Card("Moss Clock", "Hard"));
  EXPECT_EQ(Prefs::GetString(keys::kGameMode), modes::kFreePlay);
  EXPECT_EQ(Prefs::GetString(kPlayerSongKey), "Moss Clock");
  EXPECT_EQ(Prefs::GetInt(keys::kDiff), kDiffHard);
  EXPECT_EQ(Prefs::GetInt(keys::kWeek), 0);
  EXPECT_EQ(Prefs::GetInt(keys::kCoins), 0) << "nothing is paid";
  ASSERT_TRUE(h->RunUntil([&] { return h->ActiveScene() == kGameplayScene; }, 3));
  // The title is looked up anew on each try, since it may not exist yet when the scene becomes
  // active. It shows the name in capitals.
  ASSERT_TRUE(h->RunUntil(
      [&] {
        GameObject* title = h->Find("Canvas/GamePlayPanel/SongName");
        return title && title->GetComponent<Text>()->text == "MOSS CLOCK";
      },
      3));
}

// The browser's page has no songs folder: the header says where such songs play, and no card
// follows the built-in ones.
TEST_F(MySongsMenuTest, WithoutASongsFolderTheHeaderSaysWhereOwnSongsPlay) {
  Boot();
  SetPlayerSongsFolder({});
  Open(kFreePlayModeScene);
  EXPECT_EQ(TextAt(std::string(kContent) + "/MySongs/Hint"), MySongsMenu::kNoSongsFolderHint);
  EXPECT_EQ(ShownItems().back(), MySongsMenu::kHeaderName);
}

// Where the game can ask for files (the browser's page), the header offers ADD, and the next
// visit says how the import went, once.
TEST_F(MySongsMenuTest, WhereFilesCanBePickedTheHeaderOffersAddAndSaysHowTheImportWent) {
  int asked = 0;
  MySongsMenu::pickFiles = [&] { ++asked; };
  Boot();
  OpenFreePlay();
  const std::string header = std::string(kContent) + "/" + MySongsMenu::kHeaderName;
  EXPECT_EQ(TextAt(header + "/Hint"), "No songs yet: ADD takes a song's chart and music files");
  ScrollToEnd();
  h->Click(header + "/" + MySongsMenu::kAddName);
  EXPECT_EQ(asked, 1);
  // The test plays the importer's part: it adds the folder and leaves the notice for the next
  // visit to show.
  MakeSongFolder(tmp.path() / "Tin Comet", "Tin Comet", {"normal"});
  MySongsMenu::importNotice = "Added: Tin Comet";
  // Going by another scene matters: Open waits for the scene's name, which would already match if
  // free play were reopened from itself.
  Open(kGameModesScene);
  Open(kFreePlayModeScene);
  EXPECT_EQ(TextAt(header + "/Hint"), "Added: Tin Comet");
  EXPECT_TRUE(h->Find(Card("Tin Comet", "Normal")));
  Open(kGameModesScene);
  OpenFreePlay();
  // The notice was used up by the visit before, so the hint is back to the count, in the singular
  // for one song.
  EXPECT_EQ(TextAt(header + "/Hint"), "1 song from your songs folder");
  // Without a songs folder there is nothing to add to: no button.
  SetPlayerSongsFolder({});
  Open(kGameModesScene);
  Open(kFreePlayModeScene);
  EXPECT_EQ(TextAt(header + "/Hint"), MySongsMenu::kNoSongsFolderHint);
  // The picker is still set here, so it is the lack of a folder that removes the button.
  EXPECT_FALSE(h->Find(header + "/" + MySongsMenu::kAddName));
  MySongsMenu::pickFiles = nullptr;
}

TEST_F(MySongsMenuTest, AFolderCopiedInWhileTheGameRunsShowsOnTheNextVisit) {
  Boot();
  OpenFreePlay();
  EXPECT_EQ(TextAt(std::string(kContent) + "/MySongs/Hint"),
            "No songs yet: add song folders, or run arrowsong songs import");
  MakeSongFolder(tmp.path() / "Late Arrival", "Late Arrival", {"normal"});
  // The list on show was built before the folder existed.
  EXPECT_FALSE(h->Find(Card("Late Arrival")));
  Open(kGameModesScene);
  OpenFreePlay();
  EXPECT_TRUE(h->Find(Card("Late Arrival", "Normal")));
}

TEST_F(MySongsMenuTest, ABuiltInCardForgetsTheFolderSong) {
  // The preference alone stands for an earlier pick; no such folder is made.
  Boot({{keys::kGdprSet, "1"}, {kPlayerSongKey, "Moss Clock"}});
  OpenFreePlay();
  auto& menu = h->Get<FreePlayMenuManager>("FreePlayMenuManager");
  GameObject* index = h->Find(std::string(kContent) + "/" + menu.listSongs[0].songNames + "/0");
  ASSERT_TRUE(index);
  menu.PlaySong(index);
  EXPECT_EQ(Prefs::GetString(kPlayerSongKey), "");
  EXPECT_FALSE(ChosenPlayerSong());
}

}  // namespace
}  // namespace arrowsong
