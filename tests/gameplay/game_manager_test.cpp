// The gameplay controller: set-up from the stored choices, the score bar and the end decision.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/song_report.hpp"
#include "content/song_reader.hpp"
#include "gameplay/arrow_button_controller.hpp"
#include "gameplay/player2.hpp"
#include "gameplay_fixture.hpp"
#include "platform/core/ui.hpp"
#include "platform/media/audio_source.hpp"
#include "screens/ui_manager.hpp"

namespace arrowsong::testing {
namespace {

class GameManagerTest : public GameplayTest {
 protected:
  void TearDown() override {
    ClearSongReports();
    GameplayTest::TearDown();
  }
  std::string Title() { return h->Get<Text>("Canvas/GamePlayPanel/SongName").text; }
  int Children(const char* path) { return h->Find(path)->transform.childCount(); }
  nlohmann::json Played() {
    EXPECT_EQ(SongReportCount(), 1u);
    return SongReportCount() ? SongReports()[0] : nlohmann::json();
  }
};

// No fixed wait: the song starts the frame after its scene's first, once its chart is read.
TEST_F(GameManagerTest, StartsOnceItsChartIsReadAndSetsUpTheStage) {
  Choice week1;
  week1.week = 1;
  Open(week1);
  EXPECT_FALSE(gm()->flow().started);
  const double opened = Time::time;
  RunToStart();
  EXPECT_LE(Time::time - opened, 2.0 / 60 + 1e-6);
  EXPECT_EQ(Title(), "FIXTURE HOLDS");
  EXPECT_FLOAT_EQ(gm()->arrowSpeed, 3.0f);
  EXPECT_TRUE(gm()->instMusic->isPlaying());
  EXPECT_TRUE(gm()->voices->isPlaying());
  EXPECT_EQ(Children("Stage/Backgrounds"), 1);
  EXPECT_EQ(Children("Stage/Opponent"), 1);
  EXPECT_EQ(Children("Stage/Bf"), 1);
  EXPECT_EQ(Children("Stage/Gf"), 1);
  // The characters' controllers are handed on: the opponent sings, the player reacts to presses.
  EXPECT_EQ(
      gm()->player2->animC.get(),
      h->Find("Stage/Opponent")->transform.GetChild(0)->gameObject()->GetComponent<Animator>());
  EXPECT_EQ(h->Get<ArrowButtonController>("Input").bfAnimC.get(),
            gm()->newBf_->GetComponent<Animator>());
  // The removal point is one screen height below the screen.
  EXPECT_FLOAT_EQ(gm()->arrowsLastPos->transform.position().y, -2400);
  EXPECT_TRUE(Debug::Contains("Game mode : Story Mode"));
  EXPECT_TRUE(Debug::Contains("Diff : 0"));
}

TEST_F(GameManagerTest, WeekZeroAndFreePlayDifferInVoicesAndCompanion) {
  Open(Choice{});  // story week 0
  RunToStart();
  EXPECT_EQ(gm()->voices->clip, nullptr);
  EXPECT_EQ(Children("Stage/Gf"), 0);

  OpenFree(kFreeHolds, 0);  // a free-play song under week 0
  RunToStart();
  EXPECT_NE(gm()->voices->clip, nullptr);
  EXPECT_EQ(Children("Stage/Gf"), 1);
  EXPECT_TRUE(Debug::Contains("Game mode : Freeplay"));
}

TEST_F(GameManagerTest, TheDecidingTrackEndsTheSong) {
  struct Case {
    const char* name;
    bool freePlay;
    int week;
    double seconds;  // the deciding clip's length
  };
  // The holds song: instrumental 9.5 s, vocals 9 s.
  const Case cases[] = {
      {"story week 1: vocals", false, 1, 9.0},
      {"free play, week 1: vocals", true, 1, 9.0},
      {"free play, week 0: instrumental", true, 0, 9.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearSongReports();
    InstallSongReport();
    if (c.freePlay) {
      OpenFree(kFreeHolds, c.week);
    } else {
      Choice story;
      story.week = c.week;
      Open(story);
    }
    RunToStart();
    ASSERT_TRUE(RunToEnd(15));
    const nlohmann::json r = Played();
    EXPECT_NEAR(r["songSeconds"].get<double>(), c.seconds, 1.0 / 60 + 1e-6);
    EXPECT_EQ(r["result"], "lose");  // nobody pressed: the bar stands above 0.5
    EXPECT_TRUE(dynamic_cast<UiManager&>(*gm()->uiManager).losePanel->activeSelf());
  }
}

// A sound card holds buffers between the mixer and the ear, so the end is heard a queue after the
// mixer passed it; the song must still end then and open its results.
TEST_F(GameManagerTest, OnASoundCardTheSongEndsOnceItsLastBufferIsHeard) {
  for (const int buffer : {512, 1024, 4096}) {
    SCOPED_TRACE(buffer);
    ClearSongReports();
    InstallSongReport();
    Choice c;
    c.mode = modes::kFreePlay;
    c.freePlaySong = kFreeHolds;  // week 0: the 9.5 s instrumental decides
    c.cardBufferFrames = buffer;
    Open(c);
    // A sound card's song waits for its decode, which takes real time, not virtual frames.
    h->Frames(1);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!gm()->clipsReady() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    RunToStart();
    ASSERT_TRUE(RunToEnd(15)) << "song clock stuck at " << gm()->clock().songTime();
    EXPECT_EQ(Played()["result"], "lose");
    EXPECT_NEAR(gm()->clock().songTime(), 9.5, 1e-6);
    EXPECT_TRUE(dynamic_cast<UiManager&>(*gm()->uiManager).losePanel->activeSelf());
  }
}

TEST_F(GameManagerTest, NoInputLosesWhenTheBarPassesTheTopAfterAbout48Seconds) {
  InstallSongReport();
  OpenFree(kFreeRules);  // a 60 s instrumental
  RunToStart();
  ASSERT_TRUE(RunToEnd(70));
  const nlohmann::json r = Played();
  EXPECT_EQ(r["result"], "lose");
  EXPECT_NEAR(r["songSeconds"].get<double>(), 48.0, 0.05);
  EXPECT_GT(r["score"].get<double>(), 0.98);
  // Decided once: later frames change nothing.
  const float bar = gm()->uiManager->slider->value;
  h->Seconds(1);
  EXPECT_EQ(SongReportCount(), 1u);
  EXPECT_FLOAT_EQ(gm()->uiManager->slider->value, bar);
}

TEST_F(GameManagerTest, AMissingVocalClipLosesOnTheFirstPlayedFrame) {
  InstallSongReport();
  Choice noVoice;
  noVoice.week = 1;
  noVoice.storySong = 1;  // its vocal entry names no clip
  Open(noVoice);
  RunToStart();
  h->Frames(1);
  EXPECT_TRUE(gm()->flow().stopped);
  EXPECT_EQ(Played()["result"], "lose");
  EXPECT_EQ(StoryPlace(), 1);  // a loss keeps the story position
}

TEST_F(GameManagerTest, BarDriftsAndIsClampedAndAStoryWinMovesTheSongOn) {
  Open(Choice{});
  RunToStart();
  h->Seconds(2);
  EXPECT_NEAR(gm()->uiManager->slider->value, 0.52f, 0.001f);
  gm()->scorer().bar = -3;  // many hits
  h->Frames(1);
  EXPECT_FLOAT_EQ(gm()->uiManager->slider->value, 0);
  h->Frames(1);
  EXPECT_NEAR(gm()->uiManager->slider->value, 0.01f / 60, 1e-7);
  // Win: the story position moves on, and wraps after the week's last song.
  ASSERT_TRUE(RunToEnd(15));
  EXPECT_EQ(StoryPlace(), 1);
  StoryPlace() = 1;
  gm()->ShowYouWinPanel();
  EXPECT_EQ(StoryPlace(), 0);
  EXPECT_TRUE(Debug::Contains("Song over: win"));
}

TEST_F(GameManagerTest, ASecondStartDoesNothingWhileTheSongRuns) {
  Open(Choice{});
  RunToStart();
  h->Seconds(0.5);
  const double played = gm()->instMusic->time();
  const int counted = gm()->scorer().totalArrows;
  h->Get<UiManager>("Canvas").StartGame();
  EXPECT_EQ(gm()->scorer().totalArrows, counted);
  EXPECT_DOUBLE_EQ(gm()->instMusic->time(), played);
  EXPECT_TRUE(h->Find("Canvas/GamePlayPanel")->activeSelf());
}

TEST_F(GameManagerTest, StoredChoicesOutsideTheContentFallBackToPlayableSongs) {
  struct Case {
    const char* name;
    int diff, storySong;
    const char* title;
    const char* logged;
  };
  const Case cases[] = {
      {"song index past the week's end", 0, 5, "FIXTURE TAP", "Song 5 is past the end of week 0"},
      {"difficulty 7", 7, 0, "FIXTURE TAP", "Diff 7 is not a difficulty"},
      {"difficulty -1", -1, 1, "FIXTURE SECOND", "Diff -1 is not a difficulty"},
      {"easy", 1, 0, "FIXTURE MANY", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Debug::ClearRecords();
    Choice choice;
    choice.diff = c.diff;
    choice.storySong = c.storySong;
    Open(choice);
    RunToStart();
    EXPECT_EQ(Title(), c.title);
    if (c.logged) {
      EXPECT_TRUE(Debug::Contains(c.logged)) << LogText();
    }
  }
  EXPECT_EQ(StoryPlace(), 0);
}

TEST_F(GameManagerTest, ContentThatFailsAtSetUpLeavesAMessageAndNoSong) {
  struct Case {
    const char* name;
    Choice choice;
  };
  Choice broken;
  broken.mode = modes::kFreePlay;
  broken.freePlaySong = kFreeBroken;
  Choice noWeek;
  noWeek.week = 9;
  Choice noSong;
  noSong.mode = modes::kFreePlay;
  noSong.freePlaySong = 40;
  for (const Case& c : {Case{"chart that is not JSON", broken}, Case{"week with no asset", noWeek},
                        Case{"free-play index past the catalogue", noSong}}) {
    SCOPED_TRACE(c.name);
    Open(c.choice);
    h->Seconds(2);
    EXPECT_FALSE(gm()->flow().started);
    EXPECT_FALSE(gm()->instMusic->isPlaying());
    EXPECT_EQ(gm()->scorer().totalArrows, 0);
    EXPECT_TRUE(h->Find("Canvas/GamePlayPanel/LoadFailed")->activeSelf());
    EXPECT_GE(Debug::ErrorCount(), 1) << LogText();
    // The bar does not move; the screen's controls still answer.
    EXPECT_FLOAT_EQ(gm()->uiManager->slider->value, 0.5f);
    h->Click(kLaneButtonPaths[0]);
  }
}

TEST_F(GameManagerTest, ASecondControllerInTheSceneRemovesItself) {
  Open(Choice{});
  GameManager* first = gm();
  GameObject* extra = GameObject::Create("Extra");
  extra->AddComponent<GameManager>();
  Ref<GameObject> extraRef(extra);
  h->Frames(1);
  EXPECT_FALSE(extraRef);
  EXPECT_EQ(gm(), first);
  RunToStart();
  EXPECT_EQ(gm()->scorer().totalArrows, 9);  // scheduled once
}

}  // namespace
}  // namespace arrowsong::testing
