/*
 * Runs the story menu. currWeek and currDiff say what is chosen, and SetupUI redraws the screen
 * from them and from the stored coins, prices and unlock flags. A week step changes currWeek and
 * redraws it all, while a difficulty step goes through SetDiff, which refreshes just the label,
 * the bests and the dial. Coins and the rewarded ad both end in the same stored unlock flag and in
 * ShowUnlocked. Starting a week shows the loading panel, waits, hands over the song choice and
 * loads the gameplay scene.
 */
#include "menus/main_menu_manager.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>

#include "content/progress_store.hpp"
#include "content/song_choice.hpp"
#include "menus/loading.hpp"
#include "menus/menu_manager.hpp"
#include "platform/core/log.hpp"
#include "platform/core/scene.hpp"
#include "platform/core/time.hpp"
#include "platform/core/tween.hpp"
#include "platform/data/prefs.hpp"
#include "services/advertisements.hpp"

namespace arrowsong {
namespace {

void Show(const Ref<GameObject>& o, const char* what) { ShowObject(o, what); }
void Hide(const Ref<GameObject>& o, const char* what) { HideObject(o, what); }

}  // namespace

// A backslash followed by n becomes one line break and both characters are consumed; a backslash
// before another character, or at the very end, is kept. The result cannot be longer than the
// input, so the reserve is enough.
std::string SongListText(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
      out += '\n';
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

int ParseDecimalInt(const std::string& text, const std::string& what) {
  int value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  // from_chars stops at the first character it cannot use, so "12a" leaves ptr short of end and is
  // refused, as is a leading space or plus sign. A number too large for int sets ec. A minus sign
  // is accepted.
  if (text.empty() || ec != std::errc() || ptr != end)
    throw std::invalid_argument(what + " \"" + text + "\" is not a whole number");
  return value;
}

// Whole-number division: a price of 5000 gives steps of 200, and 49 gives 1. Below 25 the quotient
// is 0, which waitThenDecreaseCoin would then divide by, hence the floor of 1.
int CountdownStep(int price) { return std::max(1, price / MainMenuManager::kCountdownSteps); }

void MainMenuManager::Start() {
  if (Prefs::GetInt(keys::kWeekRunFirstTime) == 0) {
    // All of the first run's writes or none, and the coin check cannot race another copy.
    Prefs::Transaction tx;
    LoadWeekDataFirstTime();
    Prefs::SetInt(keys::kWeekRunFirstTime, 1);
    tx.Commit();
  }
  SetupUI();
}

// Coins already stored are kept; the starting amount is written when the balance reads 0. Prices
// rise with the week, from 5000 for week 1 to 25000 for week 5.
void MainMenuManager::LoadWeekDataFirstTime() {
  if (Prefs::GetInt(keys::kCoins) == 0) Prefs::SetInt(keys::kCoins, kFirstRunCoins);
  Prefs::SetInt(keys::kWeek0Unlocked, 1);
  for (int n = 1; n <= kLockedWeeks; ++n) {
    Prefs::SetInt(keys::WeekUnlockedKey(n), 0);
    Prefs::SetInt(keys::WeekPriceKey(n), kWeekPriceStep * n);
  }
}

void MainMenuManager::Update() {
  // Scaled by the frame time, so the circle makes a full turn in 4.5 seconds at any frame rate.
  if (Image* circle = circleElt.get())
    circle->transform().localEulerAngles.z += kCircleDegreesPerSecond * Time::deltaTime;
}

// The per-week lists are read with at(), so each needs an entry for every name in weeksNames; a
// shorter one throws when its week is reached.
void MainMenuManager::SetupUI() {
  const int w = currWeek, d = currDiff;
  const int price = Prefs::GetInt(keys::WeekPriceKey(w));
  const int balance = Prefs::GetInt(keys::kCoins);
  coins->text = std::to_string(balance);
  weekNameElt->text = weeksNames.at(w);
  backgroundElt->sprite = backgrouds.at(w);
  circleElt->sprite = circleWeek.at(w);
  songsElt->text = SongListText(songsWeeks.at(w));
  ShowBest();
  diffTextElt->text = difficulties.at(d);
  if (Prefs::GetInt(keys::WeekUnlockedKey(w)) == 1) {
    ShowUnlocked();
    return;
  }
  Show(lockImg, "lockImg");
  Hide(playBnt, "playBnt");
  if (balance > price) {
    // UnlockButton reads the price back from this label, so it must hold the bare number, with no
    // unit or separator.
    unlockBtn_price->text = std::to_string(price);
    Show(unlockBtn, "unlockBtn");
    Hide(outofcoinsBtn, "outofcoinsBtn");
  } else {
    Hide(unlockBtn, "unlockBtn");
    outofcoinsBtn_price->text = std::to_string(price);
    Show(outofcoinsBtn, "outofcoinsBtn");
  }
  Show(tryOneTimeBtn, "tryOneTimeBtn");
}

void MainMenuManager::ShowUnlocked() {
  Hide(unlockBtn, "unlockBtn");
  Hide(outofcoinsBtn, "outofcoinsBtn");
  Hide(tryOneTimeBtn, "tryOneTimeBtn");
  Show(playBnt, "playBnt");
  Hide(lockImg, "lockImg");
}

void MainMenuManager::ShowBest() {
  Text* best = bestElt.get();
  if (!best) return;
  std::vector<std::string> songs;
  const std::string list = SongListText(songsWeeks.at(currWeek));
  // Splits the list at line breaks. The last line has no break after it, so find gives npos and
  // min turns that into the list's size; start then passes the size and the loop ends. Empty lines
  // are skipped. For "A", a break and "BB", the spans are 0 to 1 and 2 to 4.
  for (size_t start = 0; start <= list.size();) {
    const size_t end = std::min(list.find('\n', start), list.size());
    if (end > start) songs.push_back(list.substr(start, end - start));
    start = end + 1;
  }
  best->text = keys::BestLine(songs, currDiff);
}

void MainMenuManager::NextWeek() {
  const int count = static_cast<int>(weeksNames.size());
  // Wraps from the last week to the first; PreviousWeek wraps the other way.
  currWeek = currWeek < count - 1 ? currWeek + 1 : 0;
  SetupUI();
}

void MainMenuManager::PreviousWeek() {
  const int count = static_cast<int>(weeksNames.size());
  currWeek = currWeek <= 0 ? count - 1 : currWeek - 1;
  SetupUI();
}

// The choice is stored at once, not just when a week starts. The dial turns here alone, to the
// angle rotationsRoulette holds for the difficulty, so that list needs an entry for each one.
void MainMenuManager::SetDiff(int d) {
  currDiff = d;
  diffTextElt->text = difficulties.at(d);
  Prefs::SetInt(keys::kDiff, d);
  ShowBest();
  Tween::RotateTo(rolletteArrow->gameObject(), {0, 0, rotationsRoulette.at(d)}, kDialSeconds);
}

void MainMenuManager::NextDiff() { SetDiff(currDiff < kDifficultyCount - 1 ? currDiff + 1 : 0); }

void MainMenuManager::PreviousDiff() {
  SetDiff(currDiff <= 0 ? kDifficultyCount - 1 : currDiff - 1);
}

void MainMenuManager::StartButton() {
  Prefs::SetInt(keys::kDiff, currDiff);
  Prefs::SetString(keys::kGameMode, modes::kStoryMode);
  ChooseLevelAndLoadGame(currWeek);
}

void MainMenuManager::ChooseLevelAndLoadGame(int levelName) {
  Show(loadingPnl, "loadingPnl");
  PaintStageAhead(gameObject(), levelName);
  StartRoutine(waitThenLoadScene(levelName));
}

// The difficulty is read after the wait, the week before it. The choice must be stored and handed
// over before the scene loads, as this menu's work ends there.
Routine MainMenuManager::waitThenLoadScene(int levelName) {
  co_await Wait::Seconds(kStartDelaySeconds);
  const SongChoice choice = SongChoice::Story(levelName, currDiff, StoryPlace());
  choice.Store();
  HandSongChoice(choice);
  SceneManager::LoadScene(kGameplayScene);
}

void MainMenuManager::UnlockButton() {
  const int w = currWeek;
  // The price charged is the one on the label the player pressed, as SetupUI last wrote it; text
  // that is not a whole number throws before coins are spent.
  const int price = ParseDecimalInt(unlockBtn_price->text, "the unlock price");
  // The coins are taken with the unlock, so leaving during the count-down cannot unlock for free
  // and overlapping unlocks cannot spend coins twice.
  const std::optional<int> balance = coins::Spend(price, keys::WeekUnlockedKey(w));
  // Without a balance there is nothing to count down, so the screen is redrawn from what is
  // stored.
  if (!balance) {
    SetupUI();
    return;
  }
  StartRoutine(waitThenDecreaseCoin(price, *balance));
  ShowUnlocked();
}

Routine MainMenuManager::waitThenDecreaseCoin(int price, int from) {
  const int j = CountdownStep(price);
  // Both ends are shown: from 10000 at a price of 5000 the label reads 10000, 9800 and so on to
  // 5000, 26 values in as many frames.
  for (int i = 0; i <= price / j; ++i) {
    coins->text = std::to_string(from - i * j);
    co_await Wait::EndOfFrame();
  }
  // Ends on the stored balance, which a step that does not divide the price would miss.
  coins->text = std::to_string(Prefs::GetInt(keys::kCoins));
}

void MainMenuManager::TryOneTime() {
  ShowRewardedAdOrWarn(
      RewardedVideoManager::rewardedCallBack(this, &MainMenuManager::TryOneTimeCallback),
      "the week");
}

// A false result leaves the week locked. Otherwise the same flag a coin unlock sets is stored, so
// SetupUI finds the week open on later visits too, and no coins are taken.
void MainMenuManager::TryOneTimeCallback(bool val) {
  if (!val) return;
  Prefs::SetInt(keys::WeekUnlockedKey(currWeek), 1);
  ShowUnlocked();
}

void MainMenuManager::BackButton() { SceneManager::LoadScene(kGameModesScene); }
void MainMenuManager::StartGame() { SceneManager::LoadScene(kGameModesScene); }
void MainMenuManager::LoadStoryMode() { SceneManager::LoadScene(kStoryModeScene); }
void MainMenuManager::LoadScene(std::string sceneName) { SceneManager::LoadScene(sceneName); }

// Takes the panel from the caller, unlike ShowObject, which checks a scene reference; null throws
// here as well.
void MainMenuManager::ShowPanel(GameObject* obj) {
  if (!obj) throw std::invalid_argument("ShowPanel: no panel");
  if (!obj->activeSelf()) obj->SetActive(true);
}

void MainMenuManager::HidePanel(GameObject* obj) {
  if (!obj) throw std::invalid_argument("HidePanel: no panel");
  if (obj->activeSelf()) obj->SetActive(false);
}

}  // namespace arrowsong
