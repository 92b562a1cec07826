// The practice set-up on its own: the rate on its grid and in its range, a loop always A before B
// and a loop's length at least, the start inside the song, and another difficulty's own notes.

#include <gtest/gtest.h>

#include <numeric>
#include <string>

#include "content/content_assets.hpp"
#include "content/player_songs.hpp"
#include "content/resource_paths.hpp"
#include "menu_fixture.hpp"
#include "menus/my_songs_menu.hpp"
#include "menus/practice_menu.hpp"
#include "menus/song_summary.hpp"
#include "platform/data/resources.hpp"

namespace arrowsong {
namespace {

class PracticeSetUpTest : public MenuRun {
 protected:
  void OpenSetUp(int card, int diff) {
    Boot();
    SongChoice c = SongChoice::FreePlay(card, 0, diff);
    c.options.practice = true;
    HandSongChoice(c);
    Open(kPracticeScene);
  }
  PracticeMenu& menu() const { return h->Get<PracticeMenu>("PracticeMenu"); }
  static int NotesOf(int card, int diff) {
    const auto all = Resources::Load<AllFreePlaySongs>(paths::kAllFreePlaySongs);
    return SummarizeChart(FreePlayChart(*all, card, 0, diff).get()->text).notes;
  }
};

TEST_F(PracticeSetUpTest, RateLoopAndStartStayInTheirBoundsAndADifficultyShowsItsOwnNotes) {
  OpenSetUp(0, kDiffNormal);
  EXPECT_EQ(TextAt("Canvas/Rate"), "1.0x");
  EXPECT_EQ(TextAt("Canvas/LeadIn/Label"), "LEAD-IN 2 s");
  for (int i = 0; i < 40; ++i) h->Click("Canvas/Faster");
  EXPECT_NEAR(menu().options().rate, 2.0, 1e-12);
  EXPECT_EQ(TextAt("Canvas/Rate"), "2.0x");
  for (int i = 0; i < 31; ++i) h->Click("Canvas/Slower");
  EXPECT_EQ(TextAt("Canvas/Rate"), "0.5x") << "30 steps down to the bottom, and one more stays";

  // B first, or B too near A, is refused with a word; a loop needs both, in order.
  h->Click("Canvas/SetB");
  EXPECT_FALSE(menu().options().looping());
  EXPECT_FALSE(TextAt("Canvas/Message").empty());
  h->Click("Canvas/SetA");
  h->Click("Canvas/On1");
  h->Click("Canvas/SetB");
  EXPECT_TRUE(menu().options().looping());
  EXPECT_DOUBLE_EQ(menu().options().loopB - menu().options().loopA, 1.0);
  // The scrubber goes back to A with the loop set; a start picked outside the loop drops it.
  EXPECT_DOUBLE_EQ(menu().cursor(), 0.0);
  h->Click("Canvas/On5");
  EXPECT_FALSE(menu().options().looping());
  EXPECT_DOUBLE_EQ(menu().options().startSeconds, 5.0);
  for (int i = 0; i < 40; ++i) h->Click("Canvas/On5");
  EXPECT_DOUBLE_EQ(menu().cursor(), std::round(menu().songSeconds() * 10) / 10)
      << "the start stops at the song's end";

  // Each difficulty's scrubber counts its own chart's notes.
  for (int diff : kDiffsEasyFirst) {
    h->Click("Canvas/" + DifficultyControlName(diff));
    const auto& bins = menu().bins();
    EXPECT_EQ(std::accumulate(bins.begin(), bins.end(), 0), NotesOf(0, diff)) << diff;
    EXPECT_EQ(menu().choice.diff, diff);
  }
  ClickThrough("Canvas/Header/BackButton", kFreePlayModeScene);
}

}  // namespace
}  // namespace arrowsong
