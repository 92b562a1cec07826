#include "gameplay/game_manager.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <stdexcept>

#include "content/content_assets.hpp"
#include "content/content_check.hpp"
#include "content/player_songs.hpp"
#include "content/progress_store.hpp"
#include "content/resource_paths.hpp"
#include "content/song_reader.hpp"
#include "gameplay/arrow.hpp"
#include "gameplay/arrow_button_controller.hpp"
#include "gameplay/arrow_spawner.hpp"
#include "gameplay/arrow_top_fixed.hpp"
#include "gameplay/output_compliment.hpp"
#include "gameplay/player2.hpp"
#include "gameplay/song_screens.hpp"
#include "platform/core/animator.hpp"
#include "platform/core/camera.hpp"
#include "platform/core/log.hpp"
#include "platform/core/scene.hpp"
#include "platform/core/time.hpp"
#include "platform/core/ui.hpp"
#include "platform/data/prefs.hpp"
#include "platform/data/resources.hpp"
#include "services/advertisements.hpp"

namespace arrowsong {
namespace {

// The menu music keeper outlives scene changes; the song silences it by deactivating it.
constexpr const char* kMenuMusicTag = "MenuMusic";
constexpr const char* kTitlePrefix = "SONG NAME : ";
constexpr int kNormal = 0, kEasy = 1, kHard = 2;

// With no ad hub (or no ad ready) nothing happens and no callback comes, as when an ad is not
// ready.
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
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return s;
}

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

Animator* ControllerOf(GameObject& character) {
  if (auto* a = character.GetComponent<Animator>()) return a;
  return character.GetComponentInChildren<Animator>(true);
}

GameObject& InstantiateUnder(const std::string& path, const Ref<GameObject>& parent) {
  const GameObject& tmpl = Resources::LoadObject(path);
  GameObject* made = GameObject::Instantiate(tmpl, &parent->transform, false);
  made->SetActive(true);
  return *made;
}

}  // namespace

void GameManager::Awake() {
  if (GameManager* live = instance.get(); live && live != this) {
    duplicate_ = true;
    GameObject::Destroy(gameObject());
    return;
  }
  instance = Ref<GameManager>(this);
}

void GameManager::Start() {
  if (duplicate_) return;
  StartRoutine(WaitFewSecThenStartGame());
}

Routine GameManager::WaitFewSecThenStartGame() {
  co_await Wait::Seconds(kStartDelaySeconds);
  try {
    Starting();
  } catch (...) {
    // The step still ends with the error logged; the player gets a word on screen as well.
    if (SongScreens* ui = uiManager.get()) ui->ShowLoadFailed();
    if (songFailedToStart) songFailedToStart(*this, std::current_exception());
    throw;
  }
}

void GameManager::Starting() {
  arrowSpawner = Ref<ArrowSpawner>(GetComponent<ArrowSpawner>());
  if (GameObject* music = GameObject::FindWithTag(kMenuMusicTag);
      music && music->activeInHierarchy())
    music->SetActive(false);
  Camera* cam = Camera::main();
  if (!cam) throw std::logic_error("the gameplay scene has no main camera");
  arrowsLastPos->transform.SetPosition(
      cam->ScreenToWorldPoint({0, -static_cast<float>(cam->pixelHeight()), 0}));
  score = kStartScore;
  if (Prefs::GetString(keys::kGameMode) == modes::kFreePlay) {
    SetupFreePlayMode();
    Debug::Log("Game mode : Freeplay");
  } else {
    SetupWeek();
    Debug::Log("Game mode : Story Mode");
  }
  arrowSpeed = songReader->actualSong->speed;
  ArrowSpawner& spawner = *arrowSpawner;
  spawner.CalculateDistance();
  spawner.SetupSpritePositionBasedOnUi_bottom();
  spawner.SetupSpritePositionBasedOnUi_Top();
  StartGame();
}

void GameManager::SetupWeek() {
  actualWeekIndex = Prefs::GetInt(keys::kWeek);
  actualWeek = Resources::Load<Week>(paths::WeekAsset(actualWeekIndex));
  const int diff = Prefs::GetInt(keys::kDiff);
  const std::vector<ChartAsset>* charts = &actualWeek->normal;
  if (diff == kEasy) {
    charts = &actualWeek->easy;
  } else if (diff == kHard) {
    charts = &actualWeek->hard;
  } else if (diff != kNormal) {
    // A stored difficulty that names no list would leave nothing to play.
    Debug::LogWarning("Diff " + std::to_string(diff) +
                      " is not a difficulty; playing the normal charts");
  }
  if (actualSong < 0 || static_cast<size_t>(actualSong) >= charts->size()) {
    // Reached after wins in a longer week: start this week from its first song.
    Debug::LogWarning("Song " + std::to_string(actualSong) + " is past the end of week " +
                      std::to_string(actualWeekIndex) + "; playing its first song");
    actualSong = 0;
  }
  SongReader& reader = *songReader;
  reader.jsonFile = charts->at(actualSong).get();
  instMusic->clip = LoadClip(actualWeek->insts.at(actualSong));
  if (actualWeekIndex >= kFirstVocalWeek)
    voices->clip = LoadClip(actualWeek->voices.at(actualSong));
  reader.LoadSong();
  SetTitle();
  InstantiateUnder(paths::Backdrop(actualWeekIndex), backgroundsParent);
  SetupCharacters();
  InstantiateBf();
  if (actualWeekIndex >= kFirstVocalWeek) InstantiateGf();
  HandBfToInput();
}

void GameManager::SetupFreePlayMode() {
  if (const auto folder = ChosenPlayerSong()) return SetupPlayerSong(*folder);
  actualWeekIndex = Prefs::GetInt(keys::kWeek);
  const int i = Prefs::GetInt(keys::kFreePlaySong);
  if (!freeplaySongsData) {
    freeplaySongsData = Resources::Load<AllFreePlaySongs>(paths::kAllFreePlaySongs);
    LogContentViolationsOnce();
  }
  SongReader& reader = *songReader;
  reader.jsonFile = freeplaySongsData->listSongData.at(i).get();
  Debug::Log("We are debugging : ===> Week index = " + std::to_string(actualWeekIndex));
  Debug::Log("We are debugging : ===> Free play soong index = " + std::to_string(i));
  instMusic->clip = LoadClip(freeplaySongsData->listInst.at(i));
  voices->clip = LoadClip(freeplaySongsData->listVoices.at(i));
  reader.LoadSong();
  SetTitle();
  InstantiateUnder(paths::Backdrop(actualWeekIndex), backgroundsParent);
  SetupCharacters();
  InstantiateBf();
  InstantiateGf();
  HandBfToInput();
}

void GameManager::SetTitle() {
  const Song& song = *songReader->actualSong;
  // A chart the game could not play fails here, before any sound, not halfway into scheduling.
  RequirePlayable(song);
  songName = ChartTitle(song);
  if (SongScreens* ui = uiManager.get(); ui && ui->songName)
    ui->songName->text = kTitlePrefix + Upper(songName);
}

void GameManager::SetupCharacters() {
  GameObject& opponent = InstantiateUnder(paths::Opponent(actualWeekIndex), playerParent);
  player2->animC = Ref<Animator>(ControllerOf(opponent));
}

void GameManager::InstantiateBf() {
  newBf_ = Ref<GameObject>(&InstantiateUnder(paths::kPlayerBf, bfParent));
}

void GameManager::InstantiateGf() {
  newGf_ = Ref<GameObject>(&InstantiateUnder(paths::kPlayerGf, gfParent));
}

void GameManager::HandBfToInput() {
  if (auto* input = FindObjectOfType<ArrowButtonController>())
    input->bfAnimC = Ref<Animator>(ControllerOf(*newBf_));
}

void GameManager::StartGame() {
  // Started already: a second start would play both tracks again and schedule every note twice.
  if (gameStarted) return;
  if (!arrowSpawner) arrowSpawner = Ref<ArrowSpawner>(GetComponent<ArrowSpawner>());
  instMusic->Play();
  songStartReal_ = Time::realtimeSinceStartup;
  startGameTime_ = Time::time;
  arrowSpawner->SpawnArrows2();
  if (voices) voices->Play();
  updatedEnabled = true;
  gameStarted = true;
}

void GameManager::Update() {
  if (duplicate_ || !updatedEnabled || stopGame || !gameStarted) return;
  Slider& bar = *uiManager->slider;
  score += Time::deltaTime * kScoreDriftPerSecond;
  score = std::clamp(score, 0.0f, 1.0f);
  bar.value = score;
  const AudioSource* deciding = actualWeekIndex >= kFirstVocalWeek ? voices.get() : instMusic.get();
  if (deciding && deciding->isPlaying() && bar.value <= kLoseAbove) return;
  endTime_ = Time::time;
  // Stopped first: a panel that fails to open must not bring the decision back next frame.
  stopGame = true;
  const bool won = bar.value < kStartScore;
  if (songDecided) songDecided(*this, won);
  if (won)
    ShowYouWinPanel();
  else
    uiManager->ShowLosePanel();
}

double GameManager::songSeconds() const {
  return (endTime_ >= 0 ? endTime_ : Time::time) - startGameTime_;
}

void GameManager::ShowCompliment() {
  const std::string word = Lower(cmp);
  Sprite picture;
  if (word.find("perfect") != std::string::npos) {
    perfectShot += 1;
    if (oc) picture = oc->perfect;
  } else if (word.find("good") != std::string::npos) {
    goodShot += 1;
    if (oc) picture = oc->good;
  } else {
    badShot += 1;
    if (oc) picture = oc->bad;
  }
  if (outputSpriteRenderer) outputSpriteRenderer->sprite = picture;
  SpawnCompliment();
}

void GameManager::SpawnCompliment() {
  if (!outputObj) return;
  GameObject& tmpl = *outputObj;
  GameObject* popup = GameObject::Instantiate(tmpl, tmpl.transform.parent(), false);
  popup->transform.SetPosition(tmpl.transform.position());
  popup->transform.localScale = tmpl.transform.localScale;
  if (auto* c = popup->GetComponent<OutputCompliment>()) c->importal = false;
  popup->SetActive(true);
}

void GameManager::IncreaseScore() { score -= kHitScoreStep; }
void GameManager::DecreaseScore() { score += kMissScoreStep; }

void GameManager::ShowYouWinPanel() {
  if (Prefs::GetString(keys::kGameMode) != modes::kFreePlay) {
    const int songs = actualWeek ? static_cast<int>(actualWeek->normal.size()) : 0;
    if (actualSong < songs - 1)
      actualSong += 1;
    else
      actualSong = 0;
  }
  uiManager->ShowWinPanel();
}

void GameManager::ShowYouLosePanel() { uiManager->ShowLosePanel(); }

int GameManager::NextFreePlayIndex(int a) {
  return a >= 0 && a < paths::kFreePlaySongCount - 1 ? a + 1 : 0;
}

void GameManager::PlayNext() {
  if (Prefs::GetString(keys::kGameMode) == modes::kFreePlay) {
    ShowRewardedAd(
        RewardedVideoManager::rewardedCallBack(this, &GameManager::NextLevelForFreePlayCallBack));
    return;
  }
  SceneManager::LoadScene(SceneManager::ActiveSceneName());
}

void GameManager::NextLevelForFreePlayCallBack(bool val) {
  // One reward, one step: a second report of the same ad must not skip a song.
  if (!val || nextSongChosen_) return;
  if (const auto folder = ChosenPlayerSong()) {
    nextSongChosen_ = true;
    return NextPlayerSong(*folder);
  }
  const int next = NextFreePlayIndex(Prefs::GetInt(keys::kFreePlaySong));
  // The card is read before anything is stored, so a missing card changes nothing.
  const auto card = Resources::Load<FreePlaySong>(paths::FreePlayCard(next));
  Prefs::SetString(keys::kGameMode, modes::kFreePlay);
  Prefs::SetInt(keys::kFreePlaySong, next);
  Prefs::SetInt(keys::kWeek, card->week);
  nextSongChosen_ = true;
  SceneManager::LoadScene(SceneManager::ActiveSceneName());
}

void GameManager::ReplayButton() { SceneManager::LoadScene(SceneManager::ActiveSceneName()); }

void GameManager::LoadMenu() { SceneManager::LoadScene(kTitleSceneName); }

bool GameManager::Claim() {
  ShowRewardedAd(RewardedVideoManager::rewardedCallBack(this, &GameManager::ClaimCallback));
  return claimed;
}

void GameManager::ClaimCallback(bool val) {
  if (val) claimed = true;
}

void GameManager::PauseGame() {
  Time::timeScale = 0;
  AudioListener::SetVolume(0);
}

void GameManager::ResumeGame() {
  Time::timeScale = 1;
  AudioListener::SetVolume(1);
}

ArrowTopFixed* GameManager::Receptor(int lane) const {
  switch (lane) {
    case 0: return left.get();
    case 1: return down.get();
    case 2: return up.get();
    case 3: return right.get();
    default: return nullptr;
  }
}

void GameManager::RecordNoteTiming(const Arrow& note, double crossingRealTime) {
  if (note.chartRealTime < 0) return;
  const double absMs = std::abs(crossingRealTime - note.chartRealTime) * 1000.0;
  ++timedNotes_;
  timingAbsSumMs_ += absMs;
  timingMaxAbsMs_ = std::max(timingMaxAbsMs_, absMs);
}

}  // namespace arrowsong
