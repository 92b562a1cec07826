// Pause and in-game navigation: what stops and what runs on while paused, the 0.7 s of real time
// before resume, replay and title take effect, and the ways a song gets paused.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/core/input.hpp"
#include "platform/media/audio_source.hpp"
#include "screens_fixture.hpp"

namespace arrowsong::testing {
namespace {

using namespace ui_paths;

class PauseTest : public ScreensTest {
 protected:
  void TearDown() override {
    AudioListener::SetVolume(1);
    ScreensTest::TearDown();
  }
  // Height of every live note, by object.
  std::map<const GameObject*, float> NoteHeights() const {
    std::map<const GameObject*, float> ys;
    for (Transform* t : h->Find("Notes")->transform.children())
      if (t->gameObject()->activeSelf()) ys[t->gameObject()] = t->position().y;
    return ys;
  }
};

TEST_F(PauseTest, NotesDueDuringAPauseWaitAtTheirSpawnPointsWhileTheMusicRunsOn) {
  OpenWithAds(Choice{});  // "Fixture Tap": player notes due 2.5, 3.0 and 3.5 s in
  RunToStart();
  RunToSongTime(0.3);
  ASSERT_EQ(LiveNotes(), 0);
  const double music = gm()->instMusic->time();
  h->Click(kPause);
  EXPECT_EQ(Time::timeScale, 0);
  EXPECT_EQ(AudioListener::volume(), 0);
  EXPECT_TRUE(Active(kPausePanel));
  EXPECT_TRUE(gm()->stopGame);

  const float bar = ui().slider->value;
  h->Seconds(1.5);
  const auto spawned = NoteHeights();
  ASSERT_EQ(spawned.size(), 3u);
  h->Seconds(0.5);
  EXPECT_EQ(NoteHeights(), spawned);  // not one step has moved them
  EXPECT_NEAR(gm()->instMusic->time() - music, 2.0, 0.05);
  EXPECT_TRUE(gm()->instMusic->isPlaying());
  EXPECT_EQ(ui().slider->value, bar);

  // Resume: play is heard and notes move at once; the bar waits 0.7 s of real time.
  h->Click(kResume);
  EXPECT_EQ(Time::timeScale, 1);
  EXPECT_EQ(AudioListener::volume(), 1);
  h->Seconds(0.65);
  EXPECT_EQ(ui().slider->value, bar);
  EXPECT_TRUE(Active(kPausePanel));
  for (const auto& [note, y] : spawned) EXPECT_LT(note->transform.position().y, y - 100);
  h->Seconds(0.1);
  EXPECT_FALSE(Active(kPausePanel));
  EXPECT_FALSE(gm()->stopGame);
  h->Seconds(1);
  EXPECT_NEAR(ui().slider->value, bar + 0.01f, 0.002f);
}

TEST_F(PauseTest, AKeyPressDuringAPauseStillCounts) {
  OpenWithAds(Choice{});
  RunToStart();
  // A window that was open when the pause began stays open: the press is a hit.
  ASSERT_TRUE(h->RunUntil([&] { return receptor(0).collided; }, 5));
  ui().PauseGame();
  h->Seconds(1);
  EXPECT_TRUE(receptor(0).collided);
  h->Tap(0);
  EXPECT_EQ(gm()->totalClicked, 1);
  // With no window open it is a miss.
  h->Tap(3);
  EXPECT_EQ(gm()->totalMissed, 1);
}

TEST_F(PauseTest, ReplayAndTitleTakeEffectAfterTheirDelayAndReplayKeepsTheStorySong) {
  Choice second;
  second.storySong = 1;
  OpenWithAds(second);
  RunToStart();
  h->Click(kPause);
  const Ref<GameManager> before = gm();  // empty once the replay's reload destroys it
  h->Click(kPauseReplay);
  EXPECT_EQ(Time::timeScale, 1);
  EXPECT_EQ(AudioListener::volume(), 1);
  EXPECT_TRUE(h->Get<Animator>(kPauseReplay).enabled());
  EXPECT_TRUE(h->Get<Animator>(std::string(kPausePanel) + "/Card").enabled());
  h->Seconds(0.65);
  EXPECT_EQ(gm(), before.get());
  h->Seconds(0.1);
  EXPECT_FALSE(before);
  EXPECT_NE(gm(), nullptr);
  RunToStart();
  EXPECT_EQ(GameManager::actualSong, 1);
  EXPECT_EQ(gm()->title(), "Fixture Second");
  EXPECT_FALSE(Active(kPausePanel));

  h->Click(kPause);
  h->Click(kPauseTitle);
  EXPECT_EQ(Time::timeScale, 1);
  h->Seconds(0.65);
  EXPECT_EQ(h->ActiveScene(), kGameplaySceneName);
  h->Seconds(0.1);
  EXPECT_EQ(h->ActiveScene(), "Main");
  EXPECT_EQ(AudioListener::volume(), 1);
}

// Esc and the window going to the background pause a song in play, and nothing else: pausing
// over a results panel and resuming would decide the song, and pay, a second time.
TEST_F(PauseTest, EscAndFocusLossPauseOnlyASongInPlay) {
  OpenWithAds(Choice{});
  h->Seconds(0.5);
  PauseForBackground();  // not started yet
  EXPECT_EQ(Time::timeScale, 1);
  RunToStart();

  Input::QueueKey(Key::Escape, true);
  h->Frames(1);
  Input::QueueKey(Key::Escape, false);
  EXPECT_TRUE(Active(kPausePanel));
  EXPECT_EQ(Time::timeScale, 0);
  ui().ResumeGame(nullptr);
  h->Seconds(0.8);
  EXPECT_FALSE(Active(kPausePanel));

  PauseForBackground();
  EXPECT_TRUE(Active(kPausePanel));
  ui().ResumeGame(nullptr);
  h->Seconds(0.8);

  EndSong(0.2f);
  const int coins = Coins();
  PauseForBackground();
  EXPECT_FALSE(Active(kPausePanel));
  EXPECT_EQ(Time::timeScale, 1);
  h->Seconds(2);
  EXPECT_EQ(Coins(), coins);
}

}  // namespace
}  // namespace arrowsong::testing
