// Pause and in-game navigation: the music and the song clock stop together, the 0.7 s of real time
// before resume (then a count-in), replay and title take effect, and the ways a song gets paused.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "gameplay/arrow_button_controller.hpp"
#include "gameplay/falling_note.hpp"
#include "platform/core/engine.hpp"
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

// From a resume until the song goes on: the panel's 0.7 s, then the count-in.
constexpr double kResumeSeconds =
    UiManager::kPauseActionDelaySeconds + UiManager::kCountInFrom * UiManager::kCountInStepSeconds;

TEST_F(PauseTest, APauseStopsTheMusicAndTheClockTogetherAndNothingMovesUntilTheCountInEnds) {
  OpenWithAds(Choice{});  // "Fixture Tap": player notes at 2.5, 3.0 and 3.5 s
  RunToStart();
  RunToSongTime(1.0);
  h->Click(kPause);
  const double music = gm()->instMusic->time();
  const double clock = SongTime();
  EXPECT_EQ(Time::timeScale, 0);
  EXPECT_EQ(AudioListener::volume(), 0);
  EXPECT_TRUE(AudioListener::pause());
  EXPECT_TRUE(Active(kPausePanel));
  EXPECT_TRUE(gm()->flow().stopped);
  const float bar = ui().slider->value;
  const auto before = NoteHeights();
  h->Seconds(5);
  EXPECT_DOUBLE_EQ(gm()->instMusic->time(), music);
  EXPECT_DOUBLE_EQ(SongTime(), clock);
  EXPECT_EQ(NoteHeights(), before);
  EXPECT_EQ(ui().slider->value, bar);
  // A key during the pause changes nothing: the lanes are covered.
  h->Tap(0);
  EXPECT_EQ(gm()->scorer().totalMissed + gm()->scorer().totalClicked, 0);

  // Resume: the panel closes, then "3", "2", "1" over the lanes; only then does the song go on.
  h->Click(kResume);
  h->Seconds(UiManager::kPauseActionDelaySeconds + 0.02);
  EXPECT_FALSE(Active(kPausePanel));
  EXPECT_TRUE(ui().countInText->gameObject()->activeInHierarchy());
  EXPECT_EQ(ui().countInText->text, "3");
  h->Seconds(UiManager::kCountInStepSeconds);
  EXPECT_EQ(ui().countInText->text, "2");
  EXPECT_DOUBLE_EQ(SongTime(), clock);
  EXPECT_EQ(NoteHeights(), before);
  EXPECT_TRUE(gm()->flow().stopped);
  h->Seconds(kResumeSeconds - UiManager::kPauseActionDelaySeconds + 0.05);
  EXPECT_FALSE(ui().countInText->gameObject()->activeInHierarchy());
  EXPECT_FALSE(gm()->flow().stopped);
  EXPECT_EQ(Time::timeScale, 1);
  EXPECT_EQ(AudioListener::volume(), 1);
  EXPECT_FALSE(AudioListener::pause());
  EXPECT_GT(SongTime(), clock);
  EXPECT_LT(SongTime(), clock + 0.4);  // it has only just gone on
}

TEST_F(PauseTest, NotesStayWithTheMusicHoweverLongOrOftenThePlayerPauses) {
  struct Case {
    const char* name;
    std::vector<double> pauses;  // seconds of each pause, taken 0.3 s of play apart
  };
  const Case cases[] = {{"one of 5 s", {5}}, {"three of 2 s", {2, 2, 2}}, {"one short", {0.1}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpenWithAds(Choice{});
    RunToStart();
    RunToSongTime(0.5);
    for (double seconds : c.pauses) {
      ui().PauseGame();
      h->Seconds(seconds);
      ui().ResumeGame(nullptr);
      h->Seconds(kResumeSeconds + 0.1);
      ASSERT_FALSE(gm()->flow().stopped);
      h->Seconds(0.3);
    }
    // The 2.5 s note still crosses its receptor with the music, and an on-time press is perfect.
    RunToSongTime(2.5);
    EXPECT_NEAR(gm()->instMusic->time(), SongTime(), 1e-6);
    LaneReceptor& r = receptor(0);
    FallingNote* note = r.NextNote();
    ASSERT_NE(note, nullptr);
    EXPECT_NEAR(note->transform().position().y, r.transform().position().y, 0.01);
    const double now = Engine::Get().audio().Now();
    h->Get<ArrowButtonController>("Input").PressLaneAt(0,
                                                       now - (gm()->clock().SongTimeAt(now) - 2.5));
    EXPECT_EQ(gm()->scorer().perfectShot, 1);
    EXPECT_NEAR(gm()->scorer().lastErrorMs(), 0, 1e-6);
  }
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
  EXPECT_EQ(StoryPlace(), 1);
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
  ASSERT_FALSE(gm()->flow().started);
  PauseForBackground();  // not started yet
  EXPECT_EQ(Time::timeScale, 1);
  RunToStart();

  Input::QueueKey(Key::Escape, true);
  h->Frames(1);
  Input::QueueKey(Key::Escape, false);
  EXPECT_TRUE(Active(kPausePanel));
  EXPECT_EQ(Time::timeScale, 0);
  ui().ResumeGame(nullptr);
  h->Seconds(kResumeSeconds + 0.1);
  EXPECT_FALSE(Active(kPausePanel));

  PauseForBackground();
  EXPECT_TRUE(Active(kPausePanel));
  // Leaving during the count-in pauses again, and the song waits for another resume.
  ui().ResumeGame(nullptr);
  h->Seconds(UiManager::kPauseActionDelaySeconds + UiManager::kCountInStepSeconds);
  ASSERT_TRUE(ui().resuming());
  const double clock = SongTime();
  PauseForBackground();
  EXPECT_TRUE(Active(kPausePanel));
  EXPECT_FALSE(ui().countInText->gameObject()->activeInHierarchy());
  h->Seconds(kResumeSeconds);
  EXPECT_TRUE(gm()->flow().stopped);
  EXPECT_DOUBLE_EQ(SongTime(), clock);
  ui().ResumeGame(nullptr);
  h->Seconds(kResumeSeconds + 0.1);
  EXPECT_FALSE(gm()->flow().stopped);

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
