// The gameplay scene plays the choice handed to it as it loads, whatever the stored keys say; the
// stored keys are only what a scene opened with nothing handed (the command line, a script) plays.

#include <gtest/gtest.h>

#include <string>

#include "content/song_choice.hpp"
#include "gameplay_fixture.hpp"

namespace arrowsong::testing {
namespace {

class SongChoiceTest : public GameplayTest {
 protected:
  // The title of the song the stored keys of `c` choose.
  std::string StoredTitle(const Choice& c) {
    Open(c);
    RunToStart();
    return gm()->title();
  }
};

TEST_F(SongChoiceTest, TheHandedChoiceIsPlayedNotTheStoredOne) {
  Choice freeHolds;
  freeHolds.mode = modes::kFreePlay;
  freeHolds.freePlaySong = kFreeHolds;
  Choice storySecond;
  storySecond.storySong = 1;
  struct Case {
    const char* name;
    Choice wanted;    // stored, to learn the title it plays
    SongChoice hand;  // the same choice as a value
  };
  const Case cases[] = {
      {"a free-play card", freeHolds, SongChoice::FreePlay(kFreeHolds, 0)},
      {"the week's second song", storySecond, SongChoice::Story(0, 0, 1)},
  };
  const std::string storedTitle = StoredTitle(Choice{});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string want = StoredTitle(c.wanted);
    ASSERT_NE(want, storedTitle);
    // The keys now say something else: story week 0's first song.
    Choice other;
    other.beforeLoad = [&] { HandSongChoice(c.hand); };
    Open(other);
    RunToStart();
    EXPECT_EQ(gm()->title(), want);
    EXPECT_EQ(gm()->choice, c.hand);
    EXPECT_EQ(Prefs::GetString(keys::kGameMode), modes::kStoryMode) << "loading stores nothing";
    EXPECT_EQ(Prefs::GetInt(keys::kFreePlaySong), 0);
    // Taken once: the next scene opened with nothing handed plays the stored keys.
    EXPECT_FALSE(TakeHandedSongChoice());
  }
}

TEST_F(SongChoiceTest, StoringAChoiceWritesTheKeysARestartResumesFrom) {
  Open(Choice{});
  SongChoice::FreePlay(kFreeMany, 3).Store();
  EXPECT_EQ(SongChoice::FromStore(0), SongChoice::FreePlay(kFreeMany, 3));
  EXPECT_EQ(Prefs::GetString(keys::kGameMode), modes::kFreePlay);
  EXPECT_EQ(Prefs::GetInt(keys::kFreePlaySong), kFreeMany);
  EXPECT_EQ(Prefs::GetInt(keys::kWeek), 3);
  SongChoice::PlayerSong("Lantern Yard", 2, 1).Store();
  EXPECT_EQ(SongChoice::FromStore(0), SongChoice::PlayerSong("Lantern Yard", 2, 1));
  SongChoice::Story(4, 2, 1).Store();
  // The story position is the run's, never stored.
  EXPECT_EQ(SongChoice::FromStore(2), SongChoice::Story(4, 2, 2));
}

}  // namespace
}  // namespace arrowsong::testing
