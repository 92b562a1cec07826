#pragma once
// The gameplay screens controller: the score bar and title, the results panels with the coin
// reward, its claim and the next song, the pause panel and the start panel.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "content/song_choice.hpp"
#include "gameplay/song_screens.hpp"
#include "platform/core/animator.hpp"
#include "platform/core/object.hpp"
#include "platform/core/routine.hpp"
#include "platform/core/ui.hpp"

namespace arrowsong {

class GameManager;
class PlayHud;

class UiManager : public SongScreens {
 public:
  static constexpr const char* kLoadFailedText = "This song could not be loaded.";
  static constexpr int kMinReward = 100, kMaxReward = 299;
  static constexpr int kClaimMultiplier = 4;
  static constexpr int kCountUpStep = 10;       // coins per frame of the reward's count-up
  static constexpr int kWalletCountUpStep = 4;  // coins per frame of the claim's count-up
  // One step of a count-up: the next frame, in game time (so a pause holds it).
  static constexpr double kCountUpStepSeconds = 1e-9;
  static constexpr double kPauseActionDelaySeconds = 0.7;
  // After a resume, once the panel is gone: "3", "2", "1", each this long, then the song goes on.
  static constexpr int kCountInFrom = 3;
  static constexpr double kCountInStepSeconds = 0.3;
  static constexpr const char* kAccuracyPrefix = "Accuracy : ";
  static constexpr const char* kWin = "win";
  static constexpr const char* kLose = "lose";
  static constexpr const char* kRateEvent = "win";
  static constexpr const char* kPerfectPrefix = "Perfect : ";
  static constexpr const char* kGoodPrefix = "Good : ";
  static constexpr const char* kBadPrefix = "Bad : ";
  static constexpr const char* kMissPrefix = "Miss : ";
  static constexpr const char* kMaxComboPrefix = "Max combo : ";
  static constexpr const char* kEarlyPrefix = "Early : ";
  static constexpr const char* kLatePrefix = "Late : ";
  static constexpr const char* kMeanErrorPrefix = "Mean ";
  static constexpr const char* kErrorSpreadPrefix = "SD ";
  static constexpr const char* kNextSongPrefix = "NEXT SONG : ";
  // The next song's week, when its name is not known.
  static constexpr const char* kWeekPrefix = "WEEK ";
  static constexpr const char* kMySongsWeek = "MY SONGS";
  // A next song's title longer than this is cut with "...", so it keeps a readable size.
  static constexpr size_t kMaxNextTitleChars = 34;

  // The rest of a results card, beside the four counts, accuracy and grade.
  struct ResultDetails {
    Ref<Text> title, difficulty, score, maxCombo, early, late, meanError, errorSpread;
    Ref<GameObject> newBest;
    Ref<Image> gradeBadge, timingGraph, histogram;
    // What a practice's results leave out (the coins, the claim, the next song) and what they
    // show instead (the practice mark, the way back to the set-up).
    Ref<GameObject> coinIcon, coins, claim, next;
    Ref<GameObject> practiceMark, practiceSetup;
  };
  static constexpr const char* kPracticeWord = "PRACTICE";
  static constexpr const char* kPassesSuffix = " PASSES";

  // The song these screens show, handed over as the scene is built.
  Ref<GameManager> game;
  Ref<GameObject> pausePanel;
  Ref<GameObject> winPanel, losePanel;
  Ref<GameObject> mainPanel;
  Ref<GameObject> gamePlayPanel;
  Ref<Text> coinsTxt_win, coinsTxt_lose;
  Ref<Text> perfect_txt_lose, good_txt_lose, bad_txt_lose, miss_txt_lose;
  Ref<Text> perfect_txt_Win, good_txt_Win, bad_txt_Win, miss_txt_Win;
  Ref<Text> accuracy_txt_Win, grade_txt_Win, accuracy_txt_lose, grade_txt_lose;
  Ref<Text> countInText;
  ResultDetails winDetails, loseDetails;
  // The weeks' names, by week (none: the next song's week is shown by its number).
  std::vector<std::string> weekNames;
  // Has children "img" and "TextFR" (the free-play look: an ad is watched to go on) and "Text".
  Ref<GameObject> nextButton;
  Ref<GameObject> nextSongPanel;
  Ref<Image> songLogo;
  Ref<Text> nextSongName;
  Ref<Text> weekInNextSong;
  Ref<GameObject> rateUsPanel;
  // A results card's controls around its replay: watching it, taking the song offset it suggests,
  // and what a watched play has no use for (coins, the claim, the next song).
  struct ReplayControls {
    Ref<GameObject> watch, offset, claim, next;
    std::vector<Ref<GameObject>> coins;
  };
  ReplayControls winReplay, loseReplay;
  static constexpr const char* kOffsetPrefix = "OFFSET ";
  static constexpr const char* kOffsetKeptPrefix = "KEPT ";
  // A song offset is suggested after this many timed hits, when it differs by this much or more.
  static constexpr int kOffsetMinHits = 10;
  static constexpr int kOffsetMinChangeMs = 3;
  // Shown when the song's content fails during set-up.
  Ref<GameObject> loadFailedPanel;
  // The read-outs over the lanes while the song plays.
  Ref<PlayHud> hud;

  void Update() override;

  // Results.
  void ShowWinPanel() override;
  void ShowLosePanel() override;
  void ShowScoreDetailsWin();
  void ShowScoreDetailsLose();
  void Claim(GameObject* claimBtn);
  void NextLevel();
  void ReplayLevel();
  void MainMenu();
  // Watches the play just ended; takes the song offset the results suggest.
  void WatchReplay();
  void AcceptSongOffset();
  // The song offset the results suggest, if any (ms).
  std::optional<int> SuggestedSongOffset() const;
  // The count-ups, each step one frame of game time.
  Routine ShowCoinIncreasing(int newC, Ref<Text> coinsTxt);
  Routine ShowCoinsIncreasingInWallet(int toAdd, Ref<Text> coinsTxt);

  // Pause and navigation. The animators passed in play during the 0.7 s before the action.
  void ShowPanel(GameObject* panel);
  void HidePanel(GameObject* panel);
  void PauseGame();
  void ResumeGame(Animator* animC1);
  void ReplayGame(Animator* animC2);
  void MainMenu(Animator* animC3);
  // The pause panel's END PRACTICE: the practice stops where it is and its results show.
  void EndPractice(Animator* pressed);
  // A practice's results: back to its set-up, with the same song and section.
  void PracticeSetup();
  void StartGame();
  void ShowLoadFailed() override;
  void ShowJudged(const Judgement& j) override;

  // True while a song plays and nothing covers it: what the window's focus loss and Esc pause.
  bool CanPause() const;
  // True from a resume until the song goes on again.
  bool resuming() const { return resuming_; }

  // What the run report and tests read of this result.
  int newCoinWon() const { return newCoin; }
  const std::string& resultPanel() const { return gameState; }
  bool claimDone() const { return isClaimedDone; }
  int coinsPaid() const { return newCoin + (isClaimedDone ? kClaimMultiplier * newCoin : 0); }

  // Told when a results panel opens and when its claim pays.
  static inline std::function<void(const UiManager&)> resultChanged;

 private:
  void RewardUser(Text* txt);
  void Reward5coin(bool val);
  void NextSongRewarded(bool val);
  // What the song these screens show is (the stored one for screens with no song).
  SongChoice Choice() const;
  void LoadNextSongData();
  bool TryLoadNextSongData();
  void ShowScoreDetails(Text* perfect, Text* good, Text* bad, Text* miss, Text* accuracy,
                        Text* grade, const ResultDetails& more);
  std::string WeekLine(int week) const;
  void AskInterstitial();
  void ShowReplayControls(const ReplayControls& controls);
  bool Practising() const;
  // A practice's results card: no coins, no claim, no next song; marked as practice.
  void ShowPracticeCard(GameObject* panel, const ResultDetails& card);
  std::string PracticeLine(const SongChoice& c) const;
  Routine WaitThenEndPractice();
  void EnablePauseAnimations(Animator* pressed);
  void TellResult();
  Routine WaitThenResume();
  // Replay and Main Menu of the pause panel: the song again, or the title.
  void LeavePause(Animator* pressed, bool toTitle);
  Routine WaitThenLeave(bool toTitle);

  int newCoin = 0;
  std::string gameState;
  bool isClaimedDone = false;
  bool resuming_ = false;
  int resumeGeneration_ = 0;
  Ref<GameObject> claimBtn;
};

// The song's title, cut to `maxChars` with "..." (never inside a UTF-8 character).
std::string CutTitle(const std::string& title, size_t maxChars);

// "97.50%": an accuracy as the results panel shows it.
std::string FormatPercent(double percent);

// Pauses the song when the game goes to the background (the window lost focus).
void PauseForBackground();

}  // namespace arrowsong
