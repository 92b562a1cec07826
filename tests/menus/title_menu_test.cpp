// The title and mode-select screens: delays on game time, background loads, back, the store page,
// the run-wide ad counter, the one menu music object, the loading panel and the diagnostics.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "../support/harnesses.hpp"
#include "app/harness.hpp"
#include "menus/audio_control.hpp"
#include "menus/loading.hpp"
#include "menus/menu_manager.hpp"
#include "platform/core/animator.hpp"
#include "platform/core/log.hpp"
#include "platform/core/time.hpp"
#include "platform/data/prefs.hpp"
#include "platform/media/audio_source.hpp"
#include "standins/app_info.hpp"
#include "standins/url_opener.hpp"

namespace arrowsong {
namespace {

// Runs a harness on a chosen scene, with the shared state reset before and after each test. Static
// values outlive a harness, so without the reset one test's ad count would carry over into the
// next.
class TitleMenuTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetSharedState(); }
  void TearDown() override {
    // The harness goes first, so no running game is left when the shared state is reset.
    h.reset();
    ResetSharedState(false);
  }
  // Starts a new game in the given scene, ending the old one first so that two never run side by
  // side. Shared state is kept on purpose: the ad counter test relies on it.
  void Start(const std::string& scene) {
    h.reset();
    HarnessOptions o;
    o.startScene = scene;
    h = std::make_unique<Harness>(std::move(o));
  }
  int MusicObjects() {
    int n = 0;
    SceneManager::ForEachLoadedObject([&](GameObject& o) {
      // A destroyed object may still be visited, so it is left out; only live music objects count.
      if (o.GetComponent<AudioControl>() && !o.destroyed()) ++n;
    });
    return n;
  }
  std::unique_ptr<Harness> h;
};

TEST_F(TitleMenuTest, StartAnimatesClicksAndLoadsModeSelectOneSecondLater) {
  Start(kMainScene);
  h->Click("Canvas/StartButton");
  EXPECT_EQ(h->Get<Animator>("Canvas/StartButton/StartText").lastPlayed(), "mainmenutextclick");
  EXPECT_TRUE(h->Get<AudioSource>("ClickAudio").isPlaying());
  h->Seconds(0.9);
  EXPECT_EQ(h->ActiveScene(), kMainScene);
  // Completes the full second; at 0.9 s the title was still up.
  h->Seconds(0.1);
  EXPECT_EQ(h->ActiveScene(), kGameModesScene);
}

TEST_F(TitleMenuTest, TwoStartsWithinASecondLoadModeSelectOnce) {
  Start(kMainScene);
  h->Click("Canvas/StartButton");
  h->Seconds(0.5);
  h->Click("Canvas/StartButton");
  ASSERT_TRUE(h->RunUntil([&] { return h->ActiveScene() == kGameModesScene; }, 2));
  // The Ref turns false once its object is destroyed, so it reveals a second load of the same
  // scene, which the scene's name alone would not.
  Ref<MenuManager> modes = FindObjectOfType<MenuManager>();
  ASSERT_TRUE(modes);
  // The second click, at 0.5 s, would have fired at 1.5 s. Mode select came up at about 1 s, so
  // this runs well past that point.
  h->Seconds(1.5);
  EXPECT_TRUE(modes) << "the second start's routine ended with the title scene; nothing reloaded";
  EXPECT_EQ(h->ActiveScene(), kGameModesScene);
}

TEST_F(TitleMenuTest, WaitsCountGameTimeSoAPausedGameStaysPut) {
  Start(kMainScene);
  // With the time scale at 0 game time stands still, so three seconds of running bring the
  // one-second wait no nearer its end.
  Time::timeScale = 0;
  h->Click("Canvas/StartButton");
  h->Seconds(3);
  EXPECT_EQ(h->ActiveScene(), kMainScene);
  Time::timeScale = 1;
  // None of the wait has passed yet, so it needs its whole second from here.
  h->Seconds(1.1);
  EXPECT_EQ(h->ActiveScene(), kGameModesScene);
}

TEST_F(TitleMenuTest, EachModeCoversTheScreenAndLoadsItsMenuInTheBackgroundAfterItsDelay) {
  for (auto [control, scene] : {std::pair{"Canvas/StoryMode", kStoryModeScene},
                                std::pair{"Canvas/FreePlay", kFreePlayModeScene}}) {
    Start(kGameModesScene);
    // The covering panel's animator is off until a mode is chosen; the click turns it on.
    EXPECT_FALSE(h->Get<Animator>("Canvas/Panel").enabled());
    h->Click(control);
    EXPECT_TRUE(h->Get<Animator>("Canvas/Panel").enabled()) << control;
    EXPECT_TRUE(h->Get<Animator>(std::string(control) + "/Image").enabled()) << control;
    EXPECT_TRUE(h->Get<AudioSource>("ClickAudio").isPlaying());
    h->Seconds(0.68);
    EXPECT_EQ(h->ActiveScene(), kGameModesScene) << control;
    // The background load takes some frames after the delay, so the scene may change at any moment
    // within the next 0.2 s instead of on an exact frame.
    ASSERT_TRUE(h->RunUntil([&] { return h->ActiveScene() == scene; }, 0.2)) << control;
  }
}

TEST_F(TitleMenuTest, TheAdCounterRunsThreeTwoOneZeroAcrossTheRun) {
  Start(kGameModesScene);
  h->Click("Canvas/StoryMode");
  // From the reset state the first choice sets the counter to 3. Later choices take one off, and a
  // choice made at 0 starts again at 3.
  EXPECT_EQ(MenuManager::countAds, 3);
  h->Click("Canvas/FreePlay");
  EXPECT_EQ(MenuManager::countAds, 2) << "a second choice during the wait counts too";
  // A new harness stands for going back to the menu. The counter is static, so it goes on from 2
  // to 1 and 0.
  Start(kGameModesScene);
  h->Click("Canvas/FreePlay");
  h->Click("Canvas/FreePlay");
  EXPECT_EQ(MenuManager::countAds, 0);
  h->Click("Canvas/StoryMode");
  EXPECT_EQ(MenuManager::countAds, 3);
}

TEST_F(TitleMenuTest, BackReturnsToTheTitleAndRateOpensTheStorePage) {
  Start(kGameModesScene);
  h->Click("Canvas/RateButton");
  ASSERT_EQ(UrlOpener::Opened().size(), 1u);
  EXPECT_EQ(UrlOpener::Opened()[0],
            std::string(MenuManager::kStorePagePrefix) + AppInfo::identifier());
  h->Click("Canvas/BackButton");
  EXPECT_EQ(h->ActiveScene(), kMainScene);
  h->Click("Canvas/RateButton");
  // The list of opened pages keeps growing, so 2 means that the title's button opened one page
  // more.
  EXPECT_EQ(UrlOpener::Opened().size(), 2u);
}

TEST_F(TitleMenuTest, OneMenuMusicObjectForTheRunAndItComesBackAfterASongHidIt) {
  Start(kMainScene);
  h->Frames(2);
  Ref<AudioControl> kept = AudioControl::instance;
  ASSERT_TRUE(kept);
  EXPECT_TRUE(kept->GetComponent<AudioSource>()->isPlaying());
  for (const char* scene : {kGameModesScene, kMainScene, kGameModesScene}) {
    SceneManager::LoadScene(scene);
    // Gives a music object that came with the new scene time to remove itself before the count.
    h->Frames(2);
    EXPECT_EQ(MusicObjects(), 1) << scene;
    // The count alone would also pass if a new object had replaced the old one; the survivor must
    // be the first.
    EXPECT_EQ(AudioControl::instance.get(), kept.get());
  }
  // What a song does: hide the music by its tag.
  GameObject::FindWithTag(AudioControl::kMenuMusicTag)->SetActive(false);
  // Hiding the object also stops its source, so the menus must both show it and start it playing
  // again.
  EXPECT_FALSE(kept->GetComponent<AudioSource>()->isPlaying());
  SceneManager::LoadScene(kMainScene);
  h->Frames(2);
  EXPECT_TRUE(kept->gameObject()->activeInHierarchy());
  EXPECT_TRUE(kept->GetComponent<AudioSource>()->isPlaying())
      << "the menu music returns with the menus";
  EXPECT_EQ(MusicObjects(), 1);
}

TEST_F(TitleMenuTest, LoadingPanel) {
  Start(kMainScene);
  GameObject* panel = GameObject::Create("LoadingPanel");
  panel->SetActive(false);
  Loading* loading = GameObject::Create("Loading")->AddComponent<Loading>();
  loading->loadingPanel = panel;
  loading->ShowLoadingPanel();
  // Showing is not counted: after two calls a single close hides the panel.
  loading->ShowLoadingPanel();
  EXPECT_TRUE(panel->activeSelf());
  loading->CloseLoadigPanel();
  EXPECT_FALSE(panel->activeSelf());
}

}  // namespace
}  // namespace arrowsong
