// The song's screens worked by keys: pause and its resume with the count-in, the results'
// claim, next, replay and title, the ad a claim shows, and the rate prompt over a win.

#include <gtest/gtest.h>

#include <string>

#include "../support/keys.hpp"
#include "screens_fixture.hpp"
#include "standins/rate_prompt.hpp"
#include "standins/url_opener.hpp"

namespace arrowsong::testing {
namespace {

using namespace ui_paths;

// Each test brings a song to a pause or a result, then sends named keys and pad buttons through
// Press and reads FocusedPath to see which control they reached. After EndSong comes RunPastAd,
// and the results' focus is read only then.
class KeyboardScreensTest : public ScreensTest {
 protected:
  void Press(const Control& c) { PressControl(*h, c); }
};

TEST_F(KeyboardScreensTest, EscPausesAndEscOrStartResumesWithTheCountInWhereverTheFocusIs) {
  OpenWithAds(Choice{});
  RunToStart();
  RunToSongTime(1.0);
  EXPECT_EQ(Focus::Top(), nullptr) << "nothing but the lanes while the song plays";
  // Focus is moved down to Replay before each resume, so a key that merely activated the focused
  // button would replay the song and fail here.
  for (const Control& resume : {Control("Escape"), Control("Pad Start"), Control("Backspace")}) {
    SCOPED_TRACE(resume);
    Press("Escape");
    ASSERT_TRUE(Active(kPausePanel));
    EXPECT_EQ(FocusedPath(), kResume);
    Press("Down");
    EXPECT_EQ(FocusedPath(), kPauseReplay);
    Press(resume);
    EXPECT_TRUE(ui().resuming());
    // Just past the panel's delay, so the count-in is still on its first number.
    h->Seconds(UiManager::kPauseActionDelaySeconds + 0.02);
    EXPECT_FALSE(Active(kPausePanel));
    EXPECT_EQ(ui().countInText->text, "3") << "resumed, not replayed";
    // The next round's Escape has to pause a running song, so the count-in must end first.
    ASSERT_TRUE(h->RunUntil([&] { return !gm()->stopGame; }, 2));
  }

  Press("Escape");
  Press("Tab");
  Press("Tab");
  EXPECT_EQ(FocusedPath(), kPauseTitle);
  Press("Return");
  h->Seconds(UiManager::kPauseActionDelaySeconds + 0.1);
  EXPECT_EQ(h->ActiveScene(), "Main");
}

TEST_F(KeyboardScreensTest, AWinOpensOnNextAndItsClaimAdAndNextWorkByKeys) {
  OpenWithAds(Choice{});  // week 0: "Fixture Tap", then "Fixture Second"
  RunToStart();
  // The claim below has to find an ad ready to show.
  RunToAdsReady();
  EndSong(0.2f, 150);
  RunPastAd();
  EXPECT_EQ(FocusedPath(), kWinNext);
  Press("Up");
  EXPECT_EQ(FocusedPath(), kWinClaim);
  Press("Return");
  EXPECT_TRUE(AdNetwork::Get().Overlay().showing);
  // This one is the claim's own ad; the call before it cleared the way to the results.
  RunPastAd();
  EXPECT_TRUE(ui().claimDone());
  EXPECT_EQ(FocusedPath(), kWinNext) << "the claim went; next takes the focus";
  Press("Space");
  RunToStart();
  EXPECT_EQ(gm()->title(), "Fixture Second");
}

TEST_F(KeyboardScreensTest, ALossOpensOnReplayAndReplayAndTitleWorkByKeys) {
  OpenWithAds(Choice{});
  RunToStart();
  EndSong(0.8f);
  RunPastAd();
  EXPECT_EQ(FocusedPath(), kLoseReplay);
  // The Ref turns empty when its object is destroyed, which tells a real reload from a reset in
  // place.
  const Ref<GameManager> before = gm();
  Press("Return");
  RunToStart();
  EXPECT_FALSE(before) << "the song was loaded again";
  EXPECT_EQ(gm()->title(), "Fixture Tap");

  EndSong(0.8f);
  RunPastAd();
  Press("Right");
  EXPECT_EQ(FocusedPath(), std::string(kLosePanel) + "/Card/TitleButton");
  Press("Pad A");
  ASSERT_TRUE(h->RunUntil([&] { return h->ActiveScene() == "Main"; }, 3));
}

TEST_F(KeyboardScreensTest, TheRatePromptOverAWinTakesTheKeysAndEscSaysLater) {
  OpenWithAds(Choice{});
  RunToStart();
  // Logs one event fewer than the prompt needs, so the win itself brings it up: with a threshold
  // of 3, the loop would log two.
  for (int i = 0; i + 1 < RatePrompt::kEventsBeforePrompt; ++i) RatePrompt::LogEvent("win");
  EndSong(0.2f);
  RunPastAd();
  ASSERT_NE(h->Find(RatePrompt::kPopupName), nullptr);
  const std::string box = std::string(RatePrompt::kPopupName) + "/Box/";
  EXPECT_EQ(FocusedPath(), box + "Rate");
  Press("Right");
  EXPECT_EQ(FocusedPath(), box + "Later");
  // Back onto Rate first, so an Escape that pressed the focused button would open a link and be
  // caught.
  Press("Left");
  Press("Escape");
  EXPECT_EQ(h->Find(RatePrompt::kPopupName), nullptr);
  EXPECT_TRUE(UrlOpener::Opened().empty()) << "going back is Later, not Rate";
  EXPECT_EQ(FocusedPath(), kWinNext) << "the results take the keys again";
}

}  // namespace
}  // namespace arrowsong::testing
