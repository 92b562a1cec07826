/*
 * Runs the screens around a song: the results cards with their coins, ad claim and next song, and
 * the pause panel with its count-in and ways out. What a card shows depends on whether the play
 * was a practice, a watched replay, story mode or free play, and newCoin must be settled before
 * TellResult reports it through coinsPaid(). A pause holds music and time and marks the flow
 * stopped; routines that wait in real time undo this later. They share resuming_ and
 * resumeGeneration_, which let a newer pause end an older count-in.
 */
#include "screens/ui_manager.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "art/art.hpp"
#include "content/calibration.hpp"
#include "content/content_assets.hpp"
#include "content/game_sounds.hpp"
#include "content/play_rate.hpp"
#include "content/player_songs.hpp"
#include "content/progress_store.hpp"
#include "content/resource_paths.hpp"
#include "gameplay/game_manager.hpp"
#include "platform/core/input.hpp"
#include "platform/core/log.hpp"
#include "platform/core/random.hpp"
#include "platform/core/scene.hpp"
#include "platform/core/time.hpp"
#include "platform/data/prefs.hpp"
#include "platform/data/resources.hpp"
#include "platform/media/audio_source.hpp"
#include "screens/play_hud.hpp"
#include "screens/result_figures.hpp"
#include "services/advertisements.hpp"
#include "standins/rate_prompt.hpp"

namespace arrowsong {
namespace {

constexpr const char* kNextButtonImage = "img";
constexpr const char* kNextButtonAdText = "TextFR";
constexpr const char* kNextButtonText = "Text";

// Serves both the lookup in NextCardExists and the error messages. For a player's song the result
// is only a phrase for those messages, not a path, so it must not be resolved.
std::string NextCardPath(const SongChoice& c) {
  if (c.playerSong()) return "a playable song of the songs folder";
  return paths::FreePlayCard(GameManager::NextFreePlayIndex(c.song));
}

// Tells only that a next song can be found, not that its card can be read; TryLoadNextSongData
// covers the second case.
bool NextCardExists(const SongChoice& c) {
  if (c.playerSong()) return NextPlayerSong(c.playerFolder, c.diff).has_value();
  return Resources::Resolve(NextCardPath(c), {".json"}).has_value();
}

// With no ad hub (or no ad ready) nothing happens and no callback comes.
void ShowRewardedAd(RewardedVideoManager::rewardedCallBack callback) {
  Advertisements* hub = Advertisements::Instance.get();
  RewardedVideoManager* rewarded = hub ? hub->rewardedVideoManager.get() : nullptr;
  if (!rewarded) {
    Debug::LogWarning("No rewarded ad placement is running");
    return;
  }
  rewarded->ShowRewardedVideoAd(std::move(callback));
}

std::string Upper(std::string s) {
  // The lambda takes unsigned char because toupper is undefined for negative values, which a plain
  // char can hold for the bytes of non-ASCII text.
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return s;
}

// The whole text has to be a number that fits an int: "120" gives 120, while "", "12 " and "1,200"
// all throw. Labels read back through this must therefore hold plain digits, without the commas of
// ScoreText.
int ReadNumber(const std::string& text) {
  int value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end)
    throw std::invalid_argument("the coin label \"" + text + "\" is not a number");
  return value;
}

void SetText(Text* label, const std::string& text) {
  if (label) label->text = text;
}

void SetChildActive(GameObject& parent, const char* name, bool active) {
  if (Transform* child = parent.transform.Find(name)) child->gameObject()->SetActive(active);
}

// Switches an animator on and plays its animation from the start, so a second press shows it again.
void SwitchOn(Animator* anim) {
  if (!anim) return;
  anim->SetEnabled(true);
  if (anim->controller && !anim->controller->defaultState.empty())
    anim->Play(anim->controller->defaultState);
}

}  // namespace

// Lengths are in bytes, and the three dots count towards the limit. With maxChars 34 the cut
// starts at byte 31; if that byte continues a UTF-8 character, the cut moves back to the
// character's first byte, and spaces before it are dropped too. maxChars must be at least 3, since
// the subtraction is unsigned.
std::string CutTitle(const std::string& title, size_t maxChars) {
  if (title.size() <= maxChars) return title;
  size_t end = maxChars - 3;
  while (end > 0 && (static_cast<unsigned char>(title[end]) & 0xc0) == 0x80) --end;
  while (end > 0 && title[end - 1] == ' ') --end;
  return title.substr(0, end) + "...";
}

std::string FormatPercent(double percent) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f%%", percent);
  return text;
}

void UiManager::Update() {
  if (Input::GetKeyDown(Key::Escape) && CanPause()) PauseGame();
}

// ---- results ----

bool UiManager::Practising() const {
  const GameManager* gm = game.get();
  return gm && gm->practice();
}

void UiManager::ShowPracticeCard(GameObject* panel, const ResultDetails& card) {
  // With newCoin at 0, coinsPaid() reports nothing for a practice, whatever an earlier result had
  // left there.
  newCoin = 0;
  HidePanel(nextSongPanel.get());
  for (const Ref<GameObject>& part : {card.coinIcon, card.coins, card.claim, card.next})
    HidePanel(part.get());
  for (const Ref<GameObject>& part : {card.practiceMark, card.practiceSetup}) ShowPanel(part.get());
  ShowPanel(panel);
}

void UiManager::ShowWinPanel() {
  PlaySound(GameSound::ResultsWin);
  HidePanel(gamePlayPanel.get());
  if (Practising()) {
    // A practice is no win to pay, rate or go on from.
    gameState = kWin;
    ShowPracticeCard(winPanel.get(), winDetails);
    ShowScoreDetailsWin();
    TellResult();
    AskInterstitial();
    return;
  }
  RatePrompt::LogEvent(kRateEvent);
  RatePrompt::ShowRatePopupIfConditionsMet();
  const SongChoice c = Choice();
  // The order of these branches matters: NextCardExists is asked first, so a missing card gets its
  // own message, and TryLoadNextSongData then both fills the next-song panel and decides whether
  // it may be shown.
  if (c.freePlay() && !NextCardExists(c)) {
    // A short catalogue: the result is still paid, but no next song is offered for an ad that
    // could lead nowhere.
    Debug::LogError("The card of the next free-play song (" + NextCardPath(c) +
                    ") is missing; no next song is offered");
    HidePanel(nextSongPanel.get());
    HidePanel(nextButton.get());
  } else if (c.freePlay() && !TryLoadNextSongData()) {
    HidePanel(nextSongPanel.get());
    HidePanel(nextButton.get());
  } else if (c.freePlay()) {
    ShowPanel(nextSongPanel.get());
    if (GameObject* next = nextButton.get()) {
      // Free play shows the button's ad look, matching NextLevel, which asks for a rewarded ad
      // before going on in that mode.
      SetChildActive(*next, kNextButtonImage, true);
      SetChildActive(*next, kNextButtonAdText, true);
      SetChildActive(*next, kNextButtonText, false);
    }
  } else {
    // Story mode has no preview of the next song, but its next button is left as it is.
    HidePanel(nextSongPanel.get());
  }
  gameState = kWin;
  // Has to run before TellResult, which reports the coins set here.
  RewardUser(coinsTxt_win.get());
  ShowPanel(winPanel.get());
  ShowScoreDetailsWin();
  // Comes after the next-song branches because, for a watched play, it hides again the panel they
  // may have opened.
  ShowReplayControls(winReplay);
  TellResult();
  AskInterstitial();
}

void UiManager::ShowLosePanel() {
  PlaySound(GameSound::ResultsLose);
  HidePanel(gamePlayPanel.get());
  gameState = kLose;
  if (Practising()) {
    ShowPracticeCard(losePanel.get(), loseDetails);
  } else {
    RewardUser(coinsTxt_lose.get());
    ShowPanel(losePanel.get());
  }
  ShowScoreDetailsLose();
  ShowReplayControls(loseReplay);
  TellResult();
  AskInterstitial();
}

// Pays the whole reward at once, between 100 and 299 coins with both ends possible; the routine
// started afterwards only animates the label. newCoin is kept because the claim is a multiple of
// it.
void UiManager::RewardUser(Text* txt) {
  // A watched play was paid when it was played.
  if (const GameManager* gm = game.get(); gm && gm->watching()) {
    newCoin = 0;
    SetText(txt, "0");
    return;
  }
  newCoin = Random::RangeInclusive(kMinReward, kMaxReward);
  coins::Add(newCoin);
  StartRoutine(ShowCoinIncreasing(newCoin, Ref<Text>(txt)));
}

// Sets up the replay, offset and reward controls of one card. For a watched play it only hides the
// reward parts; it never switches them on, so their state otherwise comes from the scene and from
// the code that opened the card.
void UiManager::ShowReplayControls(const ReplayControls& controls) {
  const GameManager* gm = game.get();
  const bool watched = gm && gm->watching();
  const auto show = [](const Ref<GameObject>& o, bool on) {
    if (GameObject* g = o.get()) g->SetActive(on);
  };
  if (watched) {
    // Nothing to pay or go on to: the card shows the play, and replay and title lead on.
    show(controls.claim, false);
    show(controls.next, false);
    for (const Ref<GameObject>& o : controls.coins) show(o, false);
    HidePanel(nextSongPanel.get());
  }
  show(controls.watch, !watched && gm && gm->lastReplay());
  // A watched play gets no suggestion, even when its timing would give one.
  const std::optional<int> offset = watched ? std::nullopt : SuggestedSongOffset();
  show(controls.offset, offset.has_value());
  if (GameObject* o = controls.offset.get(); o && offset) {
    // AcceptSongOffset switches the button off once the offset is taken, so it is switched on here
    // together with a fresh suggestion.
    if (auto* b = o->GetComponent<Button>()) b->interactable = true;
    if (Transform* t = o->transform.Find("Text"))
      SetText(t->gameObject()->GetComponent<Text>(),
              kOffsetPrefix + calibration::SignedMs(*offset));
  }
}

// Gives an offset only for a titled song, since the title is the key it is stored under, and only
// after enough timed hits. A small change is not worth offering: with 5 ms in force, a proposal of
// 7 ms gives nothing, while 8 ms or 2 ms is offered.
std::optional<int> UiManager::SuggestedSongOffset() const {
  const GameManager* gm = game.get();
  if (!gm || gm->title().empty() || gm->scorer().timedNotes() < kOffsetMinHits) return std::nullopt;
  const int now = gm->songOffsetMs();
  const int proposed = song_offset::Proposed(now, gm->scorer().timingMeanMs());
  if (std::abs(proposed - now) < kOffsetMinChangeMs) return std::nullopt;
  return proposed;
}

void UiManager::WatchReplay() {
  const GameManager* gm = game.get();
  if (!gm || !gm->lastReplay()) return;
  isClaimedDone = false;
  // The replay is handed over before the load, and the same scene then starts again as a watched
  // play.
  HandSongChoice(SongChoice::Watching(gm->lastReplay()));
  SceneManager::LoadScene(SceneManager::ActiveSceneName());
}

void UiManager::AcceptSongOffset() {
  const GameManager* gm = game.get();
  const std::optional<int> offset = SuggestedSongOffset();
  if (!gm || !offset) return;
  // The label below shows what Set returned rather than what was asked for, so the player reads
  // the value actually kept.
  const int kept = song_offset::Set(gm->title(), *offset);
  for (const ReplayControls* c : {&winReplay, &loseReplay}) {
    GameObject* o = c->offset.get();
    // Both cards are tried, but only the one whose offset button is switched on is changed.
    if (!o || !o->activeSelf()) continue;
    if (auto* b = o->GetComponent<Button>()) b->interactable = false;
    if (Transform* t = o->transform.Find("Text"))
      SetText(t->gameObject()->GetComponent<Text>(),
              kOffsetKeptPrefix + calibration::SignedMs(kept));
  }
}

// Counts up in tens, one step a frame, then writes the exact amount, since the steps seldom end on
// it: 137 shows 0, 10 and so on to 120, then 137. The label is looked up again at each step
// because it may be gone after a wait.
Routine UiManager::ShowCoinIncreasing(int newC, Ref<Text> coinsTxt) {
  for (int i = 0; i < newC / kCountUpStep; ++i) {
    SetText(coinsTxt.get(), std::to_string(i * kCountUpStep));
    co_await Wait::Seconds(kCountUpStepSeconds);
  }
  SetText(coinsTxt.get(), std::to_string(newC));
}

// Counts on from the number the label shows when the routine starts. With 150 on the label and 600
// to add, it goes 150, 154 and so on to 746, then ends on 750. A label that isn't a plain number
// makes ReadNumber throw.
Routine UiManager::ShowCoinsIncreasingInWallet(int toAdd, Ref<Text> coinsTxt) {
  const int base = coinsTxt ? ReadNumber(coinsTxt->text) : 0;
  for (int i = 0; i < toAdd / kWalletCountUpStep; ++i) {
    SetText(coinsTxt.get(), std::to_string(base + kWalletCountUpStep * i));
    co_await Wait::Seconds(kCountUpStepSeconds);
  }
  SetText(coinsTxt.get(), std::to_string(base + toAdd));
}

// Fills one card from the live scorer, so the game controller must still exist; without it this
// throws. Labels and images are optional, and a card that lacks some simply shows less.
void UiManager::ShowScoreDetails(Text* perfect, Text* good, Text* bad, Text* miss, Text* accuracy,
                                 Text* grade, const ResultDetails& more) {
  const GameManager* gm = game.get();
  if (!gm) throw std::logic_error("the results panel has no live game controller");
  const Scorer& score = gm->scorer();
  SetText(perfect, kPerfectPrefix + std::to_string(score.perfectShot));
  SetText(good, kGoodPrefix + std::to_string(score.goodShot));
  SetText(bad, kBadPrefix + std::to_string(score.badShot));
  SetText(miss, kMissPrefix + std::to_string(score.totalMissed));
  SetText(accuracy, kAccuracyPrefix + FormatPercent(score.accuracyPercent()));
  SetText(grade, score.grade());

  const SongChoice c = Choice();
  SetText(more.title.get(), gm->title());
  // A song played at another rate than 1.0x says so, beside its difficulty.
  const std::string rate = c.options.rate != 1.0 ? " " + play_rate::Label(c.options.rate) : "";
  SetText(more.difficulty.get(),
          c.options.practice ? PracticeLine(c)
                             : Upper(DifficultyName(c.diff)) + rate + "  \u00b7  " +
                                   (c.playerSong() ? std::string(kMySongsWeek) : WeekLine(c.week)));
  SetText(more.score.get(), ScoreText(score.points()));
  if (GameObject* best = more.newBest.get()) best->SetActive(score.beatBestScore());
  SetText(more.maxCombo.get(), kMaxComboPrefix + std::to_string(score.maxCombo));
  const ResultFigures f = FiguresOf(score);
  SetText(more.early.get(), kEarlyPrefix + std::to_string(f.early));
  SetText(more.late.get(), kLatePrefix + std::to_string(f.late));
  SetText(more.meanError.get(), kMeanErrorPrefix + FormatMs(f.meanErrorMs));
  SetText(more.errorSpread.get(), kErrorSpreadPrefix + FormatMs(f.errorSpreadMs, false));
  if (Image* badge = more.gradeBadge.get()) badge->sprite = art::GradeBadge(score.grade());
  // The graph spans the whole song, or as far as the presses went when they ran past its music;
  // a practice's spans its section, every pass over the one stretch.
  ResultFigures figures = f;
  double from = 0, songSeconds = 0;
  // Without a clip the length stays 0, and the graph's span then comes from the presses alone.
  if (const AudioSource* inst = gm->instMusic.get(); inst && inst->clip)
    songSeconds = inst->clip->length();
  if (c.options.practice) {
    // Moves the graph's zero to the start of the section: for 32 s to 48 s of a longer song the
    // span is 16 s, and a press at 35.2 s is drawn at 3.2 s. A section end beyond the music is cut
    // to the clip's length.
    from = gm->flow().sectionStart();
    songSeconds = std::min(songSeconds, gm->flow().sectionEnd()) - from;
    // Only the copy is shifted; f keeps song time, and the histogram below is drawn from f.
    for (art::TimingDot& d : figures.dots) d.pressSeconds -= from;
  }
  for (const art::TimingDot& d : figures.dots) songSeconds = std::max(songSeconds, d.pressSeconds);
  if (Image* graph = more.timingGraph.get())
    graph->sprite = art::TimingGraph(figures.dots, songSeconds);
  if (Image* bars = more.histogram.get()) bars->sprite = art::ErrorHistogram(f.dots);
}

// "NORMAL · 0:32.0-0:48.0 · 3 PASSES": the section the figures are of.
std::string UiManager::PracticeLine(const SongChoice& c) const {
  // The practice mark above says what this is; the line says what of the song was played.
  const char* dot = " \u00b7 ";
  std::string line = Upper(DifficultyName(c.diff)) + dot;
  const GameManager* gm = game.get();
  if (c.options.looping()) {
    line += ClockText(c.options.loopA) + "\u2013" + ClockText(c.options.loopB);
    // One is added to the loop count, so a count of 2 reads "3 PASSES" and a section never looped
    // back reads "1 PASSES".
    if (gm) line += dot + std::to_string(gm->flow().loops() + 1) + kPassesSuffix;
  } else {
    line += "FROM " + ClockText(c.options.startSeconds);
  }
  if (c.options.rate != 1.0) line += dot + play_rate::Label(c.options.rate);
  return line;
}

// Falls back to the number when the week is negative, beyond the list or has an empty name, so
// week 3 without a name reads "WEEK 3".
std::string UiManager::WeekLine(int week) const {
  if (week >= 0 && static_cast<size_t>(week) < weekNames.size() && !weekNames[week].empty())
    return Upper(weekNames[week]);
  return kWeekPrefix + std::to_string(week);
}

void UiManager::ShowScoreDetailsWin() {
  ShowScoreDetails(perfect_txt_Win.get(), good_txt_Win.get(), bad_txt_Win.get(), miss_txt_Win.get(),
                   accuracy_txt_Win.get(), grade_txt_Win.get(), winDetails);
}

void UiManager::ShowScoreDetailsLose() {
  ShowScoreDetails(perfect_txt_lose.get(), good_txt_lose.get(), bad_txt_lose.get(),
                   miss_txt_lose.get(), accuracy_txt_lose.get(), grade_txt_lose.get(), loseDetails);
}

// Fills the next-song panel, and throws when the song cannot be found or its card cannot be
// loaded. ShowWinPanel goes through TryLoadNextSongData so that such a failure does not stop the
// result from being paid.
void UiManager::LoadNextSongData() {
  const SongChoice c = Choice();
  if (c.playerSong()) {
    // The songs folder's own order; the built-in cycle is not involved.
    const auto next = NextPlayerSong(c.playerFolder, c.diff);
    if (!next) throw std::runtime_error("no song of the songs folder can be played next");
    SetText(nextSongName.get(),
            kNextSongPrefix + Upper(CutTitle(next->song.title, kMaxNextTitleChars)));
    if (Image* logo = songLogo.get()) {
      // A song without a cover of its own shows the one drawn for it in the menu.
      logo->sprite = PlayerSongCover(next->song);
      if (!logo->sprite) logo->sprite = art::SongCover(next->song.title, next->song.week);
      logo->color = Color::White();
    }
    SetText(weekInNextSong.get(), kMySongsWeek);
    return;
  }
  const int next = GameManager::NextFreePlayIndex(c.song);
  const auto card = Resources::Load<FreePlaySong>(paths::FreePlayCard(next));
  SetText(nextSongName.get(),
          kNextSongPrefix + Upper(CutTitle(card->songNames, kMaxNextTitleChars)));
  if (Image* logo = songLogo.get()) logo->sprite = art::SongCover(card->songNames, card->week);
  SetText(weekInNextSong.get(), WeekLine(card->week));
}

bool UiManager::TryLoadNextSongData() {
  // An unreadable card is treated as a missing one: the result is paid, no next song offered.
  try {
    LoadNextSongData();
    return true;
  } catch (const std::exception& e) {
    Debug::LogError("The card of the next free-play song (" + NextCardPath(Choice()) +
                    ") cannot be read (" + e.what() + "); no next song is offered");
    return false;
  }
}

void UiManager::AskInterstitial() {
  Advertisements* hub = Advertisements::Instance.get();
  if (InterstitialManager* inter = hub ? hub->interstitialManager.get() : nullptr)
    inter->ShowInterstitial();
  else
    Debug::LogWarning("No interstitial placement is running");
}

void UiManager::Claim(GameObject* claimButton) {
  PlaySound(GameSound::Click);
  // The button is remembered because the reward comes through a callback; Reward5coin hides it
  // only once the claim has paid.
  claimBtn = Ref<GameObject>(claimButton);
  ShowRewardedAd(RewardedVideoManager::rewardedCallBack(this, &UiManager::Reward5coin));
}

// Pays the claim on top of the reward already given: 150 coins won add 600, and coinsPaid() then
// gives 750. A false val pays nothing and leaves the claim open, and the flag keeps a repeated
// callback from paying twice.
void UiManager::Reward5coin(bool val) {
  if (!val || isClaimedDone) return;
  // Set before TellResult below, which uses it both for its wording and for the coins it reports.
  isClaimedDone = true;
  const int extra = kClaimMultiplier * newCoin;
  coins::Add(extra);
  if (GameObject* b = claimBtn.get()) b->SetActive(false);
  StartRoutine(
      ShowCoinsIncreasingInWallet(extra, gameState == kWin ? coinsTxt_win : coinsTxt_lose));
  TellResult();
}

// Called once as a card opens and again when its claim pays, so a listener can hear of the same
// result twice, the second time with the larger sum.
void UiManager::TellResult() {
  Debug::Log((isClaimedDone ? "Claimed: " : "Song over: ") + gameState + ", coins " +
             std::to_string(coinsPaid()));
  if (resultChanged) resultChanged(*this);
}

void UiManager::NextLevel() {
  PlaySound(GameSound::Click);
  isClaimedDone = false;
  GameManager* gm = game.get();
  if (!gm) return;
  if (!gm->choice.freePlay()) return gm->NextSong();
  // Going on in free play costs a rewarded ad.
  ShowRewardedAd(RewardedVideoManager::rewardedCallBack(this, &UiManager::NextSongRewarded));
}

// Looks the game up again, since the ad's answer arrives after NextLevel has returned.
void UiManager::NextSongRewarded(bool val) {
  if (!val) return;
  if (GameManager* gm = game.get()) gm->NextSong();
}

void UiManager::ReplayLevel() {
  PlaySound(GameSound::Click);
  isClaimedDone = false;
  if (GameManager* gm = game.get()) gm->ReplayButton();
}

void UiManager::MainMenu() {
  PlaySound(GameSound::Click);
  isClaimedDone = false;
  if (GameManager* gm = game.get()) gm->LoadMenu();
}

// ---- pause and navigation ----

void UiManager::ShowPanel(GameObject* panel) {
  if (panel && !panel->activeSelf()) panel->SetActive(true);
}

void UiManager::HidePanel(GameObject* panel) {
  if (panel && panel->activeSelf()) panel->SetActive(false);
}

// A count-in can be paused too: the player who leaves during it finds the song still waiting.
bool UiManager::CanPause() const {
  const GameManager* gm = game.get();
  // During a count-in the flow is still marked stopped, so that flag alone would refuse a pause.
  // The count-in is recognised by resuming_ with the panel already gone; while the panel is still
  // closing, the answer stays false.
  const bool countingIn = resuming_ && !(pausePanel && pausePanel->activeInHierarchy());
  return gm && gm->flow().started && (!gm->flow().stopped || countingIn) &&
         !(pausePanel && pausePanel->activeInHierarchy());
}

// The music and the song clock stop together, so the notes stay where the music is.
void UiManager::PauseGame() {
  SongFlow::HoldMusicAndTime(true);
  ShowPanel(pausePanel.get());
  if (GameManager* gm = game.get()) gm->flow().stopped = true;
  // A count-in under way stops where it is; the next resume starts its own.
  if (resuming_) {
    resuming_ = false;
    // The waiting routine compares this number with the one it started with and ends at its next
    // check. Clearing resuming_ alone would not do, because a new resume sets it again while the
    // old routine may still be waiting.
    ++resumeGeneration_;
    if (countInText) countInText->gameObject()->SetActive(false);
  }
}

void UiManager::EnablePauseAnimations(Animator* pressed) {
  SwitchOn(pressed);
  // The panel's own animation sits on it or on the first of its parts that has one.
  if (GameObject* panel = pausePanel.get()) SwitchOn(panel->GetComponentInChildren<Animator>(true));
}

// Nothing moves while the panel closes: the song goes on only after the panel is gone and a
// short count-in has shown the lanes.
void UiManager::ResumeGame(Animator* animC1) {
  EnablePauseAnimations(animC1);
  // A second press replays the animation but must not start a second routine, or two count-ins
  // would run at once.
  if (resuming_) return;
  PlaySound(GameSound::Click);
  resuming_ = true;
  StartRoutine(WaitThenResume());
}

// Closes the panel, counts in and only then lets the song go. With no count-in label the song goes
// on as soon as the panel is gone.
Routine UiManager::WaitThenResume() {
  const int generation = resumeGeneration_;
  // Waits in real time because game time is held during a pause, and a wait in game time would not
  // end.
  co_await Wait::RealSeconds(kPauseActionDelaySeconds);
  HidePanel(pausePanel.get());
  if (countInText) {
    countInText->gameObject()->SetActive(true);
    for (int n = kCountInFrom; n > 0; --n) {
      // Checked after each wait, since a new pause or the end of a practice may have come
      // meanwhile. Whoever raised the generation has already reset resuming_ and hidden the label,
      // so this routine just leaves.
      if (!countInText || generation != resumeGeneration_) co_return;
      countInText->text = std::to_string(n);
      PlaySound(n == 1 ? GameSound::TickLast : GameSound::Tick);
      co_await Wait::RealSeconds(kCountInStepSeconds);
    }
    // The last wait needs its own check; without it, a pause made during the "1" would be undone
    // by the lines below.
    if (generation != resumeGeneration_) co_return;
    if (countInText) countInText->gameObject()->SetActive(false);
  }
  resuming_ = false;
  SongFlow::HoldMusicAndTime(false);
  if (GameManager* gm = game.get()) gm->flow().stopped = false;
}

void UiManager::ReplayGame(Animator* animC2) { LeavePause(animC2, false); }
void UiManager::MainMenu(Animator* animC3) { LeavePause(animC3, true); }

// Shared by the pause panel's replay and main menu buttons. Time scale and volume are put back at
// once, while the audio pause is lifted only in WaitThenLeave, so the music stays silent as the
// animation plays.
void UiManager::LeavePause(Animator* pressed, bool toTitle) {
  PlaySound(GameSound::Click);
  Time::timeScale = 1;
  SwitchOn(pressed);
  AudioListener::SetVolume(1);
  EnablePauseAnimations(nullptr);
  StartRoutine(WaitThenLeave(toTitle));
}

Routine UiManager::WaitThenLeave(bool toTitle) {
  co_await Wait::RealSeconds(kPauseActionDelaySeconds);
  if (GameManager* gm = game.get()) gm->flow().Leave();
  AudioListener::SetPause(false);
  // The replay's choice has to be handed over before the scene loads. Going to the title hands
  // over nothing.
  if (GameManager* gm = game.get(); gm && !toTitle) HandSongChoice(gm->ReplayChoice());
  SceneManager::LoadScene(toTitle ? GameManager::kTitleSceneName : SceneManager::ActiveSceneName());
}

void UiManager::EndPractice(Animator* pressed) {
  if (!Practising()) return;
  PlaySound(GameSound::Click);
  SwitchOn(pressed);
  EnablePauseAnimations(nullptr);
  StartRoutine(WaitThenEndPractice());
}

Routine UiManager::WaitThenEndPractice() {
  co_await Wait::RealSeconds(kPauseActionDelaySeconds);
  HidePanel(pausePanel.get());
  // A count-in under way has nothing left to resume.
  resuming_ = false;
  // Makes a WaitThenResume that is still waiting end at its next check, so it cannot count on over
  // the results.
  ++resumeGeneration_;
  if (countInText) countInText->gameObject()->SetActive(false);
  SongFlow::HoldMusicAndTime(false);
  if (GameManager* gm = game.get()) gm->EndPractice();
}

// Hands over the choice just played, unchanged, so its practice options travel with it and the
// set-up opens on the same section.
void UiManager::PracticeSetup() {
  PlaySound(GameSound::Click);
  GameManager* gm = game.get();
  if (!gm) return;
  gm->flow().Leave();
  HandSongChoice(gm->choice);
  SceneManager::LoadScene(kPracticeScene);
}

void UiManager::StartGame() {
  HidePanel(mainPanel.get());
  ShowPanel(gamePlayPanel.get());
  if (GameManager* gm = game.get()) gm->StartGame();
  isClaimedDone = false;
}

// Returns a copy, so changing it does not affect the game. The stored story choice stands in only
// when no game controller is alive.
SongChoice UiManager::Choice() const {
  if (const GameManager* gm = game.get()) return gm->choice;
  return SongChoice::FromStore(StoryPlace());
}

void UiManager::ShowLoadFailed() { ShowPanel(loadFailedPanel.get()); }

void UiManager::ShowJudged(const Judgement& j) {
  if (PlayHud* h = hud.get()) h->Judged(j);
}

// Does nothing in a scene without these screens, and CanPause keeps a loss of focus from pausing
// again while the pause panel is open.
void PauseForBackground() {
  UiManager* ui = FindObjectOfType<UiManager>();
  if (ui && ui->CanPause()) ui->PauseGame();
}

}  // namespace arrowsong
