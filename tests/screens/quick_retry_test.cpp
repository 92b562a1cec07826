// The quick retry: the retry key, held long enough while a song plays, starts that song again at
// once, and pays or charges nothing; a shorter hold, or a hold where there is no song in play,
// does nothing.

#include <gtest/gtest.h>

#include "platform/core/input.hpp"
#include "platform/data/prefs.hpp"
#include "screens/quick_retry.hpp"
#include "screens_fixture.hpp"

namespace arrowsong::testing {
namespace {

using namespace ui_paths;

class QuickRetryTest : public ScreensTest {
 protected:
  // Through the bindings, as the window's key would come: the retry key's default.
  static void RetryKey(bool down) { Input::QueueControl("`", down); }
  void Hold(double seconds) {
    RetryKey(true);
    h->Seconds(seconds);
    RetryKey(false);
    h->Frames(1);
  }
  std::vector<PrefEntry> Store() const { return Prefs::All(); }
};

TEST_F(QuickRetryTest, AHeldRetryRestartsTheStorySongAndChangesNothingStored) {
  Choice c;
  c.storySong = 1;
  c.prefs = {{keys::kCoins, 700}, {keys::WeekUnlockedKey(1), 1}};
  OpenWithAds(c);
  RunToStart();
  RunToSongTime(2.0);
  const std::vector<PrefEntry> before = Store();
  const Ref<GameManager> playing = gm();

  Hold(QuickRetry::kHoldSeconds - 0.05);  // a brush of the key
  EXPECT_EQ(gm(), playing.get());
  EXPECT_GT(SongTime(), 2.2);

  RetryKey(true);
  h->Frames(1);
  const double pressed = h->seconds();
  ASSERT_TRUE(h->RunUntil([&] { return !playing; }, 1)) << "the scene was not reloaded";
  // Within a frame of the hold's end.
  EXPECT_NEAR(h->seconds() - pressed, QuickRetry::kHoldSeconds, 1.5 / 60);
  RetryKey(false);
  RunToStart();
  EXPECT_LT(SongTime(), 0.1);
  EXPECT_EQ(GameManager::actualSong, 1);  // the same song of the week
  EXPECT_EQ(gm()->title(), "Fixture Second");
  EXPECT_EQ(Time::timeScale, 1);
  EXPECT_EQ(Store(), before);  // no coins, no unlock, no progress
}

TEST_F(QuickRetryTest, RetryActsOnlyOnASongInPlay) {
  OpenWithAds(Choice{});
  // Held through the wait before the song: the song then starts and is not thrown away.
  RetryKey(true);
  RunToStart();
  h->Seconds(QuickRetry::kHoldSeconds + 0.2);
  RetryKey(false);
  h->Frames(1);
  const Ref<GameManager> playing = gm();
  EXPECT_GT(SongTime(), QuickRetry::kHoldSeconds);

  // On the pause panel: it has its own replay.
  h->Click(kPause);
  Hold(QuickRetry::kHoldSeconds + 0.2);
  EXPECT_EQ(gm(), playing.get());
  EXPECT_TRUE(Active(kPausePanel));
  EXPECT_EQ(Time::timeScale, 0);
  ui().ResumeGame(nullptr);
  // During the count-in it retries, with the time and the sound running again.
  h->Seconds(UiManager::kPauseActionDelaySeconds + 0.05);
  ASSERT_TRUE(ui().resuming());
  Hold(QuickRetry::kHoldSeconds + 0.05);
  EXPECT_FALSE(playing);
  EXPECT_EQ(Time::timeScale, 1);
  EXPECT_EQ(AudioListener::volume(), 1);
  RunToStart();

  // Once the song has ended and paid: nothing is paid twice.
  EndSong(0.2, 150);
  const int paid = Coins();
  const Ref<GameManager> ended = gm();
  Hold(QuickRetry::kHoldSeconds + 0.2);
  EXPECT_EQ(gm(), ended.get());
  EXPECT_TRUE(Active(kWinPanel));
  h->Seconds(2);
  EXPECT_EQ(Coins(), paid);
}

}  // namespace
}  // namespace arrowsong::testing
