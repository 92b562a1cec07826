// What plays after a song, decided by the flow from the choice played and the sizes it moves
// through: the week's next place after a win, the free-play cycle, the player's folder. A win in
// free play leaves the story's place alone.

#include <gtest/gtest.h>

#include <string>

#include "content/song_choice.hpp"
#include "gameplay/song_clock.hpp"
#include "gameplay/song_flow.hpp"

namespace arrowsong::testing {
namespace {

using From = SongFlow::Next::From;

TEST(SongFlowNextTest, NextSongTable) {
  constexpr int kWeekSongs = 3, kCards = 5;
  struct Case {
    std::string name;
    SongChoice played;
    // The story place as the song was decided, and whether it was won.
    int place;
    bool won;
    From from;
    SongChoice next;
  };
  SongChoice hardCard1 = SongChoice::FreePlay(1, 3), hardCard2 = SongChoice::FreePlay(2, 3);
  hardCard1.diff = hardCard2.diff = 2;
  const Case cases[] = {
      {"story mid-week win", SongChoice::Story(2, 1, 0), 0, true, From::Week,
       SongChoice::Story(2, 1, 1)},
      {"story last song wraps", SongChoice::Story(2, 1, 2), 2, true, From::Week,
       SongChoice::Story(2, 1, 0)},
      {"story loss stays", SongChoice::Story(2, 2, 1), 1, false, From::Week,
       SongChoice::Story(2, 2, 1)},
      {"free play mid-list keeps the difficulty", hardCard1, 0, true, From::Card, hardCard2},
      {"free play last card wraps", SongChoice::FreePlay(kCards - 1, 4), 0, true, From::Card,
       SongChoice::FreePlay(0, 4)},
      {"free play card out of range", SongChoice::FreePlay(-1, 4), 0, false, From::Card,
       SongChoice::FreePlay(0, 4)},
      {"player's folder song", SongChoice::PlayerSong("Lanterns Over Quill", 1, 2), 1, true,
       From::Folder, SongChoice::PlayerSong("Lanterns Over Quill", 1, 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StoryPlace() = c.place;
    SongClock clock;
    SongFlow flow(clock);
    if (c.won) flow.Won(c.played, kWeekSongs);
    const SongFlow::Next next = SongFlow::NextAfter(c.played, StoryPlace(), kCards);
    EXPECT_EQ(next.from, c.from);
    EXPECT_EQ(next.choice, c.next);
    if (c.played.freePlay()) {
      EXPECT_EQ(StoryPlace(), c.place);
    }
  }
  StoryPlace() = 0;
}

}  // namespace
}  // namespace arrowsong::testing
