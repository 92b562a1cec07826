// Every menu worked by keys alone, or by a pad alone, from the consent screen into a song: the
// control each screen opens on, moving, choosing, going back, and the lists, panels and ads on
// the way.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "../support/keys.hpp"
#include "../support/song_folders.hpp"
#include "content/player_songs.hpp"
#include "content/settings.hpp"
#include "gameplay/game_manager.hpp"
#include "menu_fixture.hpp"
#include "menus/calibration_menu.hpp"
#include "menus/main_menu_manager.hpp"
#include "menus/my_songs_menu.hpp"
#include "menus/settings_menu.hpp"
#include "menus/song_list_scroller.hpp"
#include "screens/ui_manager.hpp"

namespace arrowsong {
namespace {

class KeyboardMenusTest : public MenuRun {
 protected:
  void Press(const Control& c) { PressControl(*h, c); }
  // Presses `control` until `path` has the focus.
  void MoveTo(const std::string& path, const Control& control = "Tab") {
    for (int i = 0; i < 100 && FocusedPath() != path; ++i) Press(control);
    ASSERT_EQ(FocusedPath(), path) << "not reached by " << control;
  }
  void Choose(const std::string& path) {
    MoveTo(path);
    Press("Return");
  }
  bool WaitForScene(const std::string& scene, double seconds = 5) {
    const bool reached = h->RunUntil([&] { return h->ActiveScene() == scene; }, seconds);
    h->Frames(2);
    return reached;
  }
  bool SongPlaying() const {
    const GameManager* gm = GameManager::instance.get();
    return h->ActiveScene() == kGameplayScene && gm && gm->flow().started && !gm->flow().stopped;
  }
  // Boots at the consent screen and leaves it to the keys.
  void BootAtConsent() {
    HarnessOptions o;
    o.startScene = kConsentSceneName;
    o.ads = adSettings;
    h = std::make_unique<Harness>(std::move(o));
    h->Frames(2);
  }
};

TEST_F(KeyboardMenusTest, ReturnAloneTakesANewPlayerFromConsentIntoASong) {
  BootAtConsent();
  // The control that has the focus on the first frame a screen is seen.
  std::map<std::string, std::string> openedOn;
  for (int i = 0; i < 120 && !SongPlaying(); ++i) {
    openedOn.emplace(h->ActiveScene(), FocusedPath());
    Press("Return");
    h->Frames(10);
  }
  ASSERT_TRUE(SongPlaying()) << "stuck on " << h->ActiveScene() << " at " << FocusedPath();
  EXPECT_EQ(openedOn[kConsentSceneName], "Canvas/GDPRPanel/Agree");
  EXPECT_EQ(openedOn[kMainScene], "Canvas/StartButton");
  EXPECT_EQ(openedOn[kGameModesScene], "Canvas/StoryMode");
  EXPECT_EQ(openedOn[kStoryModeScene], "Canvas/Play");
  EXPECT_EQ(Prefs::GetInt(keys::kGdprSet), 1);

  // In the song nothing takes the keys from the lanes.
  EXPECT_EQ(Focus::Top(), nullptr);
  Input::QueueControl("Down", true);
  h->Frames(1);
  EXPECT_TRUE(Input::GetKeyDown(Key::DownArrow));
  Input::QueueControl("Down", false);
  for (const char* c : {"Return", "Tab", "Space", "Backspace"}) Press(c);
  EXPECT_TRUE(SongPlaying());
}

TEST_F(KeyboardMenusTest, APadAloneGoesThroughTheMenusIntoASongAndPausesAndResumesIt) {
  BootAtConsent();
  Press("Pad A");
  ASSERT_TRUE(WaitForScene(kMainScene));
  Press("Pad A");
  ASSERT_TRUE(WaitForScene(kGameModesScene));
  Press("Pad B");
  ASSERT_TRUE(WaitForScene(kMainScene)) << "B goes back";
  Press("Pad A");
  ASSERT_TRUE(WaitForScene(kGameModesScene));
  Press("Pad DPad Down");
  EXPECT_EQ(FocusedPath(), "Canvas/FreePlay");
  Press("Pad A");
  ASSERT_TRUE(WaitForScene(kFreePlayModeScene));
  Press("Pad B");
  ASSERT_TRUE(WaitForScene(kGameModesScene));
  EXPECT_EQ(FocusedPath(), "Canvas/StoryMode");
  Press("Pad A");
  ASSERT_TRUE(WaitForScene(kStoryModeScene));
  Press("Pad A");
  ASSERT_TRUE(h->RunUntil([&] { return SongPlaying(); }, 10));

  Press("Pad Start");
  EXPECT_TRUE(Shown("Canvas/PausePanel"));
  EXPECT_EQ(FocusedPath(), "Canvas/PausePanel/Card/ResumeButton");
  Press("Pad Start");
  auto& ui = dynamic_cast<UiManager&>(*GameManager::instance->uiManager);
  EXPECT_TRUE(ui.resuming()) << "Start resumes, with the count-in";
  EXPECT_TRUE(h->RunUntil([&] { return SongPlaying(); }, 3));
  EXPECT_FALSE(Shown("Canvas/PausePanel"));
}

TEST_F(KeyboardMenusTest, StoryWeeksDifficultyUnlockAndTryAreReachedByKeys) {
  adSettings.autoClose = false;  // the player closes the ad, as in the window
  Boot({{keys::kGdprSet, "1"}, {keys::kCoins, "6000"}});
  Open(kStoryModeScene);
  auto& menu = h->Get<MainMenuManager>("MainMenuManager");
  EXPECT_EQ(FocusedPath(), "Canvas/Play");

  Choose("Canvas/NextWeek");
  EXPECT_EQ(menu.currWeek, 1);
  EXPECT_EQ(FocusedPath(), "Canvas/NextWeek") << "the focus stays where the player put it";
  const int diff = Prefs::GetInt(keys::kDiff);
  Choose("Canvas/NextDiff");
  EXPECT_NE(Prefs::GetInt(keys::kDiff), diff);
  Choose("Canvas/Unlock");
  EXPECT_EQ(Prefs::GetInt(keys::WeekUnlockedKey(1)), 1);
  EXPECT_TRUE(Shown("Canvas/Play"));
  EXPECT_EQ(FocusedPath(), "Canvas/Play") << "the unlock went away; the week's play takes over";

  Choose("Canvas/NextWeek");
  ASSERT_TRUE(Shown("Canvas/TryOneTime"));
  WaitForRewardedAd();
  AdNetwork::Get().QueueOutcome(AdOutcome::Reward);
  Choose("Canvas/TryOneTime");
  ASSERT_TRUE(AdNetwork::Get().Overlay().showing);
  Press("Return");
  EXPECT_TRUE(AdNetwork::Get().Overlay().showing) << "no close is offered yet: nothing to press";
  ASSERT_TRUE(h->RunUntil([] { return AdNetwork::Get().Overlay().closeAllowed; }, 5));
  h->Frames(1);
  EXPECT_EQ(FocusedPath(), "AdNetwork/AdCard/Close");
  Press("Return");
  EXPECT_FALSE(AdNetwork::Get().Overlay().showing);
  EXPECT_EQ(Prefs::GetInt(keys::WeekUnlockedKey(2)), 1);

  Press("Escape");
  EXPECT_TRUE(WaitForScene(kGameModesScene));
}

TEST_F(KeyboardMenusTest, FreePlayReachesTheLastCardThroughTheListAndUnlocksTriesAndPlays) {
  adSettings.autoClose = false;
  Boot({{keys::kGdprSet, "1"}, {keys::kCoins, "2000"}});
  Open(kFreePlayModeScene);
  const std::string content = "Canvas/List/Content/";
  // Every card is locked on a first visit: the first card's offer has the focus.
  Transform* firstCard = nullptr;
  for (Transform* t : h->Find("Canvas/List/Content")->transform.children())
    if (!firstCard && t->gameObject()->activeSelf()) firstCard = t;
  ASSERT_NE(firstCard, nullptr);
  EXPECT_EQ(FocusedPath(), content + firstCard->gameObject()->name + "/Unlock");
  auto& list = h->Get<SongListScroller>("Canvas/List");
  EXPECT_EQ(list.offset(), 0);

  // Down through every card to the last: each one that takes the focus is scrolled into view.
  const RectTransform& viewport = h->Get<RectTransform>("Canvas/List");
  std::string last;
  for (int i = 0; i < 80 && FocusedPath() != last; ++i) {
    last = FocusedPath();
    Press("Down");
    const Vec2 at = h->ScreenPointOf(FocusedPath());
    const Rect view = viewport.ScreenRect();
    EXPECT_TRUE(at.y > view.y && at.y < view.y + view.height) << FocusedPath() << " off the list";
  }
  const std::vector<Button*> reachable = Focus::Reachable(*Focus::Top());
  std::string lastInList;
  for (Button* b : reachable)
    if (b->gameObject()->Path().rfind(content, 0) == 0) lastInList = b->gameObject()->Path();
  EXPECT_EQ(FocusedPath().substr(0, FocusedPath().rfind('/')),
            lastInList.substr(0, lastInList.rfind('/')))
      << "the last card is reached";
  EXPECT_GT(list.offset(), 1000);

  // Up to a card with an unlock the balance affords, and unlock it.
  auto endsWith = [](const std::string& path, const std::string& tail) {
    return path.size() > tail.size() &&
           path.compare(path.size() - tail.size(), tail.size(), tail) == 0;
  };
  // Across a card's difficulties to its offers, and up the list.
  for (int i = 0; i < 80 && !endsWith(FocusedPath(), "/Unlock"); ++i) Press(i % 2 ? "Up" : "Right");
  const std::string unlock = FocusedPath();
  ASSERT_TRUE(endsWith(unlock, "/Unlock")) << unlock;
  const int coins = Prefs::GetInt(keys::kCoins);
  Press("Return");
  EXPECT_LT(Prefs::GetInt(keys::kCoins), coins);
  const std::string card = unlock.substr(0, unlock.rfind('/'));
  EXPECT_TRUE(Shown(card + "/Play"));

  // A locked card's try, through its ad, closed by key.
  std::string tryOnce;
  for (Transform* t : h->Find("Canvas/List/Content")->transform.children())
    if (Shown(content + t->gameObject()->name + "/Try 1 Time") && tryOnce.empty())
      tryOnce = content + t->gameObject()->name + "/Try 1 Time";
  ASSERT_FALSE(tryOnce.empty());
  WaitForRewardedAd();
  AdNetwork::Get().QueueOutcome(AdOutcome::Close);
  Choose(tryOnce);
  ASSERT_TRUE(AdNetwork::Get().Overlay().showing);
  h->Frames(1);
  EXPECT_EQ(FocusedPath(), "AdNetwork/AdCard/Close");
  Press("Backspace");
  EXPECT_FALSE(AdNetwork::Get().Overlay().showing) << "going back closes an ad that offers it";

  // Opened again, the list starts on the first card that can be played, and Return plays it.
  Press("Escape");
  ASSERT_TRUE(WaitForScene(kGameModesScene));
  Open(kFreePlayModeScene);
  EXPECT_EQ(FocusedPath(), card + "/Play");
  Press("Return");
  EXPECT_TRUE(WaitForScene(kGameplayScene, 5));
}

TEST_F(KeyboardMenusTest, APlayersOwnSongAtTheListsEndIsReachedAndPlayedByKeys) {
  testing::TempFolder songs;
  testing::MakeSongFolder(songs.path() / "Copper Kite", "Copper Kite", {"easy", "hard"});
  Boot();
  SetPlayerSongsFolder(songs.path());
  Open(kFreePlayModeScene);
  const std::string hard =
      std::string("Canvas/List/Content/") + MySongsMenu::kCardPrefix + "Copper Kite/Hard";
  MoveTo(hard);
  const Vec2 at = h->ScreenPointOf(hard);
  const Rect view = h->Get<RectTransform>("Canvas/List").ScreenRect();
  EXPECT_TRUE(at.y > view.y && at.y < view.y + view.height) << "scrolled into view";
  Press("Return");
  EXPECT_TRUE(WaitForScene(kGameplayScene, 5));
  SetPlayerSongsFolder({});
}

TEST_F(KeyboardMenusTest, SettingsRowsKeysPanelDefaultsAndCalibrationWorkByKeys) {
  Boot();
  Open(kSettingsScene);
  auto& menu = h->Get<SettingsMenu>("SettingsMenu");
  ASSERT_NE(FocusedPath(), "");

  // Every row's controls are reached by Tab, and pressing one changes its value.
  std::map<std::string, int> seen;
  const std::string start = FocusedPath();
  do {
    ++seen[FocusedPath()];
    Press("Tab");
  } while (FocusedPath() != start && seen.size() < 200);
  for (const char* c : {"Canvas/KeysButton", "Canvas/CalibrateButton", "Canvas/DefaultsButton",
                        "Canvas/BackButton"})
    EXPECT_EQ(seen.count(c), 1u) << c;
  // Each row has one "...Plus" stepper or one "...Toggle".
  auto endsWith = [](const std::string& path, const char* tail) {
    const std::string t(tail);
    return path.size() > t.size() && path.compare(path.size() - t.size(), t.size(), t) == 0;
  };
  size_t rows = 0;
  for (const auto& [path, n] : seen) rows += endsWith(path, "Plus") || endsWith(path, "Toggle");
  // The settings' rows, the consent answer's row and About's.
  EXPECT_EQ(seen.count("Canvas/ConsentToggle"), 1u);
  EXPECT_EQ(seen.count("Canvas/AboutToggle"), 1u);
  EXPECT_EQ(rows, menu.values.size() + 2) << "every row is reached";
  std::string plus;
  for (const auto& [path, n] : seen)
    if (plus.empty() && path.size() > 4 && path.substr(path.size() - 4) == "Plus") plus = path;
  ASSERT_FALSE(plus.empty());
  std::map<settings::Id, std::string> before;
  for (const auto& [id, text] : menu.values) before[id] = text->text;
  Choose(plus);
  int changed = 0;
  for (const auto& [id, text] : menu.values) changed += before[id] != text->text ? 1 : 0;
  EXPECT_EQ(changed, 1) << "one value moved";

  // The keys panel: a cell waits for the next press, which binds it and does not move the focus.
  Choose("Canvas/KeysButton");
  ASSERT_TRUE(Shown("Canvas/KeysPanel"));
  const std::string cell = FocusedPath();
  EXPECT_EQ(cell.rfind("Canvas/KeysPanel/", 0), 0u) << cell;
  Press("Return");
  ASSERT_TRUE(menu.binding());
  Press("Down");
  EXPECT_FALSE(menu.binding());
  EXPECT_EQ(FocusedPath(), cell) << "the press was the binding's";
  Press("Escape");
  EXPECT_FALSE(Shown("Canvas/KeysPanel"));
  EXPECT_EQ(h->ActiveScene(), kSettingsScene);
  EXPECT_EQ(FocusedPath(), "Canvas/KeysButton") << "back where the panel was opened";

  // Defaults, behind its confirmation, whose safe answer has the focus.
  Choose("Canvas/DefaultsButton");
  ASSERT_TRUE(Shown("Canvas/ConfirmPanel"));
  EXPECT_EQ(FocusedPath(), "Canvas/ConfirmPanel/NoButton");
  Press("Left");
  EXPECT_EQ(FocusedPath(), "Canvas/ConfirmPanel/YesButton");
  Press("Return");
  EXPECT_FALSE(Shown("Canvas/ConfirmPanel"));
  EXPECT_EQ(TextAt("Canvas/Message"), SettingsMenu::kDefaultsDone);
  EXPECT_EQ(Input::Bindings(), Input::DefaultBindings());

  // Calibration: START by Return, then Return taps, and Esc leaves.
  Choose("Canvas/CalibrateButton");
  ASSERT_TRUE(WaitForScene(kCalibrationScene));
  auto& cal = h->Get<CalibrationMenu>("CalibrationMenu");
  EXPECT_EQ(FocusedPath(), "Canvas/StartButton");
  Press("Return");
  ASSERT_EQ(cal.phase(), CalibrationMenu::Phase::Running);
  h->Seconds(CalibrationMenu::kFirstBeat + 0.2);
  Press("Return");
  EXPECT_EQ(cal.phase(), CalibrationMenu::Phase::Running) << "a tap, not a press of a control";
  EXPECT_EQ(TextAt("Canvas/Taps").rfind("Tap 1:", 0), 0u) << TextAt("Canvas/Taps");
  Press("Escape");
  EXPECT_TRUE(WaitForScene(kSettingsScene));
  Press("Escape");
  EXPECT_TRUE(WaitForScene(kMainScene)) << "back from settings to the title";
}

TEST_F(KeyboardMenusTest, TheTitlePromptNamesTheWayThePlayerPlays) {
  Boot();
  EXPECT_EQ(TextAt("Canvas/StartButton/StartText"), "PRESS ENTER");
  Input::QueuePointer(true, {10, 10}, 7);  // a finger
  Input::QueuePointer(false, {10, 10}, 7);
  h->Frames(1);
  EXPECT_EQ(TextAt("Canvas/StartButton/StartText"), "TAP TO START");
  Press("Pad DPad Down");
  EXPECT_EQ(TextAt("Canvas/StartButton/StartText"), "PRESS ENTER");

  Input::SetTouchScreen(true);  // a phone, before any input
  Boot({{keys::kGdprSet, "1"}});
  EXPECT_EQ(TextAt("Canvas/StartButton/StartText"), "TAP TO START");
  Input::SetTouchScreen(false);
}

}  // namespace
}  // namespace arrowsong
