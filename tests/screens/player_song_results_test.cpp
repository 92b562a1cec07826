// A song of the songs folder played from free play: it loads from the folder, pays and shows its
// results like a built-in song, and its next song is the folder's next, leaving the built-in cycle
// alone.

#include <gtest/gtest.h>

#include "../support/song_folders.hpp"
#include "app/autoplay.hpp"
#include "app/song_report.hpp"
#include "content/player_songs.hpp"
#include "screens_fixture.hpp"

namespace arrowsong::testing {
namespace {

using namespace ui_paths;

class PlayerSongResultsTest : public ScreensTest {
 protected:
  void SetUp() override {
    ScreensTest::SetUp();
    MakeSongFolder(tmp.path() / "Amber Wharf", "Amber Wharf", {"easy", "normal", "hard"});
    MakeSongFolder(tmp.path() / "Birch Signal", "Birch Signal", {"normal"});
    WriteText(tmp.path() / "Birch Signal" / kManifestName,
              "{\"title\": \"Birch Signal\", \"artist\": \"Gull Choir\"}");
    std::filesystem::create_directories(tmp.path() / "Cracked Bell");  // broken: skipped by next
  }
  void TearDown() override {
    ScreensTest::TearDown();
    SetPlayerSongsFolder({});
  }
  // Opens the gameplay scene on a folder song, as the My songs card leaves the store.
  void OpenPlayerSong(const std::string& folder, int diff) {
    Choice c;
    c.mode = modes::kFreePlay;
    c.diff = diff;
    c.freePlaySong = 5;
    c.beforeLoad = [&] {
      SetPlayerSongsFolder(tmp.path());
      Prefs::SetString(kPlayerSongKey, folder);
    };
    OpenWithAds(c);
  }

  TempFolder tmp;
};

TEST_F(PlayerSongResultsTest, AFolderSongPlaysPaysAndLeadsToTheFoldersNextSong) {
  OpenPlayerSong("Amber Wharf", kDiffHard);
  RunToStart();
  EXPECT_EQ(TextAt("Canvas/GamePlayPanel/SongName"), "AMBER WHARF");
  EXPECT_EQ(gm()->instMusic->clip->length(), 4.0) << "the folder's own track";
  EXPECT_FALSE(gm()->voices->clip);
  EXPECT_EQ(gm()->scorer().totalArrows, 4);
  RunToAdsReady();
  EndSong(0.2f, 150);
  EXPECT_EQ(Coins(), 150);
  EXPECT_TRUE(Active(kWinPanel));
  EXPECT_TRUE(Active(kNextSongPanel));
  EXPECT_EQ(TextAt("Canvas/WinPanel/NextSongPanel/Name"), "NEXT SONG : BIRCH SIGNAL");
  EXPECT_EQ(TextAt("Canvas/WinPanel/NextSongPanel/Week"), "MY SONGS");

  h->Seconds(1);
  RunToAdsReady();
  const Ref<GameManager> before = gm();
  h->Click(kWinNext);
  ASSERT_TRUE(h->RunUntil([&] { return !before && gm(); }, kAdLength + 1));
  EXPECT_EQ(Prefs::GetString(kPlayerSongKey), "Birch Signal");
  EXPECT_EQ(Prefs::GetInt(keys::kDiff), kDiffNormal) << "Birch Signal has no hard chart";
  EXPECT_EQ(Prefs::GetInt(keys::kFreePlaySong), 5) << "the built-in cycle is not touched";
  RunToStart();
  EXPECT_EQ(TextAt("Canvas/GamePlayPanel/SongName"), "BIRCH SIGNAL");
  RunToAdsReady();
  EndSong(0.2f);
  // Cracked Bell cannot be played, so the folder's order comes round to the first song.
  EXPECT_EQ(TextAt("Canvas/WinPanel/NextSongPanel/Name"), "NEXT SONG : AMBER WHARF");
}

TEST_F(PlayerSongResultsTest, WithNoSongLeftToPlayNoNextSongIsOffered) {
  OpenPlayerSong("Amber Wharf", kDiffNormal);
  RunToStart();
  // The folder is emptied while the song plays.
  for (const char* f : {"Amber Wharf", "Birch Signal"}) std::filesystem::remove_all(tmp.path() / f);
  EndSong(0.2f, 150);
  EXPECT_TRUE(Active(kWinPanel));
  EXPECT_EQ(Coins(), 150);
  EXPECT_FALSE(Active(kNextSongPanel));
  EXPECT_FALSE(Active(kWinNext));
}

TEST_F(PlayerSongResultsTest, AnEasyChartPlaysEveryNoteItHas) {
  OpenPlayerSong("Amber Wharf", kDiffEasy);
  RunToStart();
  ASSERT_TRUE(h->RunUntil([&] { return SongTime() > 3.5; }, 6));
  EXPECT_EQ(spawner().difficulty(), kDiffEasy);
  EXPECT_EQ(gm()->scorer().totalArrows, 4);
  // Every note was created: none dropped the way the story's easy charts drop half.
  EXPECT_EQ(spawner().notesCreated, 4);
}

TEST_F(PlayerSongResultsTest, ABrokenSongFailsAtStartWithAWordOnScreen) {
  OpenPlayerSong("Cracked Bell", kDiffNormal);
  h->Seconds(2);
  EXPECT_FALSE(gm()->flow().started);
  bool logged = false;
  for (const auto& r : Debug::Records()) logged |= r.text.find("Cracked Bell") != std::string::npos;
  EXPECT_TRUE(logged) << LogText();
}

// Any chart may come from the songs folder: striking every note wins it however sparse it is, as
// the bar holds still before the first note and after the last, and drifts a hit's worth at most
// from one note to the next. Missing them all still loses.
TEST_F(PlayerSongResultsTest, EveryNoteStruckWinsAFolderSongHoweverSparseItsChart) {
  struct Case {
    const char* what;
    std::vector<std::vector<float>> entries;
    double seconds;
    bool autoplay;
    const char* result;
  };
  std::vector<std::vector<float>> sparse;  // 18 notes in 90 s
  for (int i = 0; i < 18; ++i) sparse.push_back({2000.0f + 5000.0f * i, float(i % 4), 0});
  const std::vector<Case> cases = {
      {"18 notes in 90 s", sparse, 90, true, "win"},
      {"a first note after 60 s", {{61000, 0, 0}, {61500, 1, 0}}, 64, true, "win"},
      {"a long break and a long tail", {{2000, 0, 0}, {70000, 2, 0}}, 120, true, "win"},
      {"every note missed", sparse, 90, false, "lose"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MakeSongFolder(tmp.path() / "Quiet Ferry", "Quiet Ferry", {"normal"}, c.seconds, c.entries);
    ClearSongReports();
    InstallSongReport();
    OpenPlayerSong("Quiet Ferry", kDiffNormal);
    EnableAutoplay(c.autoplay);
    ASSERT_TRUE(RunToEnd(c.seconds + 10)) << LogText();
    ASSERT_EQ(SongReportCount(), 1u);
    const nlohmann::json r = SongReports()[0];
    EXPECT_EQ(r["result"], c.result) << r.dump();
    if (c.autoplay) {
      EXPECT_EQ(r["totalClicked"], static_cast<int>(c.entries.size()));
    }
    EnableAutoplay(false);
  }
  ClearSongReports();
}

}  // namespace
}  // namespace arrowsong::testing
