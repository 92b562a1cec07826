#pragma once
// The story menu: browse the weeks and difficulties, unlock a week with coins or one rewarded ad,
// and start the week's songs.

#include <string>
#include <vector>

#include "platform/core/object.hpp"
#include "platform/core/routine.hpp"
#include "platform/core/sprite.hpp"
#include "platform/core/ui.hpp"

namespace arrowsong {

class MainMenuManager : public Component {
 public:
  static constexpr int kDifficultyCount = 3;
  static constexpr int kFirstRunCoins = 10000;
  static constexpr int kLockedWeeks = 5;  // weeks 1 to 5 start locked
  static constexpr int kWeekPriceStep = 5000;
  static constexpr float kCircleDegreesPerSecond = 80;
  static constexpr float kDialSeconds = 0.3f;
  static constexpr float kStartDelaySeconds = 2;
  static constexpr int kCountdownSteps = 25;

  Ref<GameObject> loadingPnl;
  int currWeek = 0;
  int currDiff = 0;
  std::vector<Sprite> backgrouds;
  std::vector<Sprite> circleWeek;
  std::vector<std::string> weeksNames;
  std::vector<std::string> difficulties;
  std::vector<std::string> songsWeeks;
  Ref<Image> backgroundElt;
  Ref<Text> weekNameElt;
  // The player's bests of this week's songs on the chosen difficulty.
  Ref<Text> bestElt;
  Ref<Image> circleElt;
  Ref<Text> songsElt;
  Ref<Text> diffTextElt;
  Ref<Text> coins;
  Ref<GameObject> unlockBtn;
  Ref<GameObject> playBnt;
  Ref<GameObject> outofcoinsBtn;
  Ref<GameObject> tryOneTimeBtn;
  Ref<Text> unlockBtn_price;
  Ref<Text> outofcoinsBtn_price;
  Ref<GameObject> lockImg;
  Ref<Image> rolletteArrow;
  std::vector<float> rotationsRoulette;

  void Start() override;
  void Update() override;

  void NextWeek();
  void PreviousWeek();
  void NextDiff();
  void PreviousDiff();
  void StartButton();
  void UnlockButton();
  void TryOneTime();
  void TryOneTimeCallback(bool val);
  void ChooseLevelAndLoadGame(int levelName);
  void BackButton();
  void StartGame();
  void LoadStoryMode();
  void LoadScene(std::string sceneName);
  void ShowPanel(GameObject* obj);
  void HidePanel(GameObject* obj);
  void SetupUI();
  void LoadWeekDataFirstTime();

  Routine waitThenLoadScene(int levelName);
  // Runs the coin label down from `from` by `price`, one step a frame; the coins are already taken.
  Routine waitThenDecreaseCoin(int price, int from);

 private:
  void ShowUnlocked();
  void SetDiff(int d);
  void ShowBest();
};

// "Score:" value of a week priced P: 130 + 0.6 × P, rounded to the nearest whole number.
// Every backslash-n pair of a song list replaced by a line break.
std::string SongListText(const std::string& text);
// A whole decimal number, else std::invalid_argument naming `what`.
int ParseDecimalInt(const std::string& text, const std::string& what);
// The count-down's step: the price over 25, never below 1.
int CountdownStep(int price);

}  // namespace arrowsong
