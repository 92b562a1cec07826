#include "gameplay/game_manager.hpp"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "content/content_assets.hpp"
#include "content/content_check.hpp"
#include "content/player_songs.hpp"
#include "content/progress_store.hpp"
#include "content/resource_paths.hpp"
#include "content/settings.hpp"
#include "content/song_reader.hpp"
#include "gameplay/arrow.hpp"
#include "gameplay/arrow_button_controller.hpp"
#include "gameplay/arrow_spawner.hpp"
#include "gameplay/arrow_top_fixed.hpp"
#include "gameplay/judgement.hpp"
#include "gameplay/output_compliment.hpp"
#include "gameplay/player2.hpp"
#include "gameplay/song_screens.hpp"
#include "platform/core/animator.hpp"
#include "platform/core/camera.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/input.hpp"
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
constexpr const char* kEarly = "EARLY ";
constexpr const char* kLate = "LATE ";
constexpr const char* kComboPrefix = "COMBO ";
// A combo is shown from its second hit on.
constexpr int kComboShownFrom = 2;
constexpr double kMsPerSecond = 1000;
constexpr const char* kClipExtensions[] = {".ogg", ".wav", ""};

#ifdef __EMSCRIPTEN__
// The browser build has no threads: a decode runs on the main thread when it is first taken.
constexpr std::launch kDecodeLaunch = std::launch::deferred;
#else
constexpr std::launch kDecodeLaunch = std::launch::async;
#endif
// Ready to take: finished, or (without threads) waiting to run when taken.
template <class Future>
bool Settled(const Future& f) {
  const auto status = f.wait_for(std::chrono::seconds(0));
  return status == std::future_status::ready || status == std::future_status::deferred;
}

// A decode still running when its scene goes is left to finish here rather than waited for (a
// std::async result blocks in its destructor); finished ones are let go at the next song.
std::vector<std::shared_future<std::shared_ptr<AudioClip>>>& UnfinishedDecodes() {
  static std::vector<std::shared_future<std::shared_ptr<AudioClip>>> unfinished;
  return unfinished;
}
std::vector<std::shared_future<std::shared_ptr<const PlayerSongPlay>>>& UnfinishedPlayerSongs() {
  static std::vector<std::shared_future<std::shared_ptr<const PlayerSongPlay>>> unfinished;
  return unfinished;
}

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
  ReadSettings();
  StartRoutine(WaitFewSecThenStartGame());
}

void GameManager::ReadSettings() {
  audioOffset_ = settings::Get(settings::Id::AudioOffsetMs) / kMsPerSecond;
  visualOffset_ = settings::Get(settings::Id::VisualOffsetMs) / kMsPerSecond;
  // Tenths of the base speed.
  scrollSpeed_ = static_cast<float>(settings::Get(settings::Id::ScrollSpeed)) / 10.0f;
  ghostTapping_ = settings::Get(settings::Id::GhostTapping) != 0;
}

// The song's clips start decoding on other threads as the scene opens, so the frame that starts
// the song only has to play them. Anything that cannot be worked out here is left to the set-up,
// which reports it as it always has.
void GameManager::PrepareClips() {
  std::erase_if(UnfinishedDecodes(), [](const auto& f) { return Settled(f); });
  if (const auto folder = ChosenPlayerSong()) {
    const int diff = Prefs::GetInt(keys::kDiff);
    playerSong_ = std::async(kDecodeLaunch, [f = *folder, diff] {
                    return std::make_shared<const PlayerSongPlay>(LoadPlayerSongForPlay(f, diff));
                  }).share();
    return;
  }
  std::vector<const ClipAsset*> clips;
  const int week = Prefs::GetInt(keys::kWeek);
  std::shared_ptr<const Week> story;
  if (Prefs::GetString(keys::kGameMode) == modes::kFreePlay) {
    if (!freeplaySongsData)
      freeplaySongsData = Resources::Load<AllFreePlaySongs>(paths::kAllFreePlaySongs);
    const size_t i = static_cast<size_t>(Prefs::GetInt(keys::kFreePlaySong));
    if (i < freeplaySongsData->listInst.size()) clips.push_back(&freeplaySongsData->listInst[i]);
    if (i < freeplaySongsData->listVoices.size())
      clips.push_back(&freeplaySongsData->listVoices[i]);
  } else {
    story = Resources::Load<Week>(paths::WeekAsset(week));
    const size_t song = actualSong >= 0 && static_cast<size_t>(actualSong) < story->insts.size()
                            ? static_cast<size_t>(actualSong)
                            : 0;
    if (song < story->insts.size()) clips.push_back(&story->insts[song]);
    if (week >= kFirstVocalWeek && song < story->voices.size())
      clips.push_back(&story->voices[song]);
  }
  for (const ClipAsset* clip : clips) {
    if (clip->empty() || decoding_.count(clip->path)) continue;
    const auto file =
        Resources::Resolve(clip->path, {std::begin(kClipExtensions), std::end(kClipExtensions)});
    if (!file) continue;
    decoding_[clip->path] =
        std::async(kDecodeLaunch, [f = *file] { return AudioClip::LoadFile(f); }).share();
  }
}

void GameManager::OnDestroy() {
  for (auto& [path, clip] : decoding_)
    if (!Settled(clip)) UnfinishedDecodes().push_back(std::move(clip));
  decoding_.clear();
  if (playerSong_.valid() && !Settled(playerSong_))
    UnfinishedPlayerSongs().push_back(std::move(playerSong_));
}

bool GameManager::clipsReady() const {
  for (const auto& [path, clip] : decoding_)
    if (!Settled(clip)) return false;
  return !playerSong_.valid() || Settled(playerSong_);
}

PlayerSongPlay GameManager::TakePlayerSong(const std::string& folder) {
  // A failure on the other thread comes out here as it would have come out of the read itself.
  if (playerSong_.valid()) return *playerSong_.get();
  return LoadPlayerSongForPlay(folder, Prefs::GetInt(keys::kDiff));
}

std::shared_ptr<const AudioClip> GameManager::TakeClip(const ClipAsset& clip) {
  if (auto it = decoding_.find(clip.path); it != decoding_.end()) {
    try {
      if (auto decoded = it->second.get()) {
        auto held = Resources::HoldWhileUsed<AudioClip>(clip.path, std::move(decoded));
        // As LoadClip says of a track with no samples.
        if (held->frames() == 0)
          Debug::LogWarning("audio clip " + clip.path + " has no samples; it plays as silence");
        return held;
      }
    } catch (const std::exception&) {
      // Read again below, where the failure is reported as any clip's would be.
    }
  }
  return LoadClip(clip);
}

Routine GameManager::WaitFewSecThenStartGame() {
  try {
    PrepareClips();
  } catch (const std::exception&) {
    // The set-up meets the same fault and reports it.
  }
  co_await Wait::Seconds(kStartDelaySeconds);
  // The song waits for its music rather than stall a frame decoding it. On the virtual clock a
  // frame takes no time, so the wait would depend on the machine: there the decode is joined at
  // once and the start stays on its frame.
  if (Engine::Get().audio().IsVirtual()) {
    for (auto& [path, clip] : decoding_) clip.wait();
    if (playerSong_.valid()) playerSong_.wait();
  }
  co_await Wait::Until([this] { return clipsReady(); });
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
  instMusic->clip = TakeClip(actualWeek->insts.at(actualSong));
  if (actualWeekIndex >= kFirstVocalWeek)
    voices->clip = TakeClip(actualWeek->voices.at(actualSong));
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
  instMusic->clip = TakeClip(freeplaySongsData->listInst.at(i));
  voices->clip = TakeClip(freeplaySongsData->listVoices.at(i));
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
  clockFrame_ = -1;
  frameSongTime_ = kNotStarted;
  barSongTime_ = 0;
  arrowSpawner->SpawnArrows2();
  if (voices) voices->Play();
  updatedEnabled = true;
  gameStarted = true;
}

void GameManager::Update() {
  if (duplicate_) return;
  // The timing line goes with the pop-up it belongs to.
  if (!lastPopup_ && uiManager && uiManager->judgementTiming &&
      uiManager->judgementTiming->gameObject()->activeSelf())
    uiManager->judgementTiming->gameObject()->SetActive(false);
  if (!updatedEnabled || stopGame || !gameStarted) return;
  Slider& bar = *uiManager->slider;
  // The bar drifts with the song clock, so it holds still whenever the music does.
  const double now = songTime();
  if (now > barSongTime_) {
    score += static_cast<float>(now - barSongTime_) * kScoreDriftPerSecond;
    barSongTime_ = now;
  }
  score = std::clamp(score, 0.0f, 1.0f);
  bar.value = score;
  if (!SongAudioOver() && bar.value <= kLoseAbove) return;
  endTime_ = Time::time;
  // Stopped first: a panel that fails to open must not bring the decision back next frame.
  stopGame = true;
  const bool won = bar.value < kStartScore;
  StoreBest();
  if (songDecided) songDecided(*this, won);
  if (won)
    ShowYouWinPanel();
  else
    uiManager->ShowLosePanel();
}

const AudioSource* GameManager::DecidingTrack() const {
  return actualWeekIndex >= kFirstVocalWeek ? voices.get() : instMusic.get();
}

// The deciding track, or the instrumental when the deciding one has nothing to play.
const AudioSource* GameManager::ClockTrack() const {
  const AudioSource* d = DecidingTrack();
  if (d && d->clip) return d;
  return instMusic.get();
}

double GameManager::SongTimeAt(double stamp) const {
  if (std::isnan(stamp)) return songTime();
  if (!gameStarted || !Engine::Exists()) return kNotStarted;
  const AudioSource* track = ClockTrack();
  if (!track) return kNotStarted;
  return track->HeardTime(stamp) - audioOffset_;
}

double GameManager::songTime() const {
  if (!gameStarted || !Engine::Exists()) return kNotStarted;
  // Read once a frame; the frame's real time is part of the key, since a read between frames
  // (a test, a tool) must not stand in for the frame that follows.
  if (clockFrame_ != Time::frameCount || clockRealTime_ != Time::realtimeSinceStartup) {
    clockFrame_ = Time::frameCount;
    clockRealTime_ = Time::realtimeSinceStartup;
    frameSongTime_ = std::max(frameSongTime_, SongTimeAt(Engine::Get().audio().Now()));
  }
  return frameSongTime_;
}

// Over once the deciding track has played to its end as heard, or has nothing to play.
bool GameManager::SongAudioOver() const {
  const AudioSource* d = DecidingTrack();
  if (!d || !d->clip) return true;
  if (d->isPlaying()) return false;
  const double heard = d->HeardTime(Engine::Get().audio().Now());
  return heard <= 0 || heard >= d->clip->length() - 1e-6;
}

void GameManager::JudgePress(double errorSeconds, int lane, double chartTime) {
  const JudgementRow* row = JudgementFor(errorSeconds);
  cmp = Upper(row ? row->word : kJudgements.back().word);
  lastErrorMs_ = errorSeconds * kMsPerSecond;
  combo += 1;
  maxCombo = std::max(maxCombo, combo);
  const double absMs = std::abs(lastErrorMs_);
  ++timedNotes_;
  timingAbsSumMs_ += absMs;
  timingMaxAbsMs_ = std::max(timingMaxAbsMs_, absMs);
  judgedNotes.push_back({lane, chartTime, errorSeconds, cmp});
}

void GameManager::NoteMissed(const Arrow&) {
  missedNotes += 1;
  totalMissed += 1;
  BreakCombo();
}

void GameManager::BreakCombo() {
  combo = 0;
  if (uiManager && uiManager->comboCounter) uiManager->comboCounter->text.clear();
}

void GameManager::HoldEnded(bool kept) {
  if (kept) {
    holdsKept += 1;
    IncreaseScore();
  } else {
    holdsDropped += 1;
  }
}

double GameManager::accuracyPercent() const {
  return AccuracyPercent(perfectShot, goodShot, badShot, totalMissed);
}

std::string GameManager::grade() const { return GradeFor(accuracyPercent()); }

int GameManager::points() const { return PointsFor(perfectShot, goodShot, badShot); }

// Each best is kept on its own: a song's best accuracy may come from another play than its best
// combo.
void GameManager::StoreBest() {
  if (songName.empty()) return;
  const int diff = Prefs::GetInt(keys::kDiff);
  const auto keep = [](const std::string& key, int value) {
    if (value > Prefs::GetInt(key)) Prefs::SetInt(key, value);
  };
  keep(keys::BestScoreKey(songName, diff), points());
  keep(keys::BestAccuracyKey(songName, diff),
       static_cast<int>(std::lround(accuracyPercent() * 100)));
  keep(keys::BestComboKey(songName, diff), maxCombo);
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
  ShowJudgementDetail();
}

// One pop-up at a time: a new judgement replaces the one still showing.
void GameManager::SpawnCompliment() {
  if (!outputObj) return;
  if (GameObject* old = lastPopup_.get()) {
    old->SetActive(false);
    GameObject::Destroy(old);
  }
  GameObject& tmpl = *outputObj;
  GameObject* popup = GameObject::Instantiate(tmpl, tmpl.transform.parent(), false);
  popup->transform.SetPosition(tmpl.transform.position());
  popup->transform.localScale = tmpl.transform.localScale;
  if (auto* c = popup->GetComponent<OutputCompliment>()) c->importal = false;
  popup->SetActive(true);
  lastPopup_ = Ref<GameObject>(popup);
}

void GameManager::ShowJudgementDetail() {
  SongScreens* ui = uiManager.get();
  if (!ui) return;
  if (Text* timing = ui->judgementTiming.get()) {
    const long ms = std::lround(lastErrorMs_);
    std::string line = std::to_string(std::labs(ms)) + " ms";
    if (ms < 0) line = kEarly + line;
    if (ms > 0) line = kLate + line;
    timing->text = line;
    timing->gameObject()->SetActive(lastPopup_.get() != nullptr);
  }
  if (Text* counter = ui->comboCounter.get())
    counter->text = combo >= kComboShownFrom ? kComboPrefix + std::to_string(combo) : "";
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

// The music and the song clock stop and go on together.
void GameManager::PauseGame() {
  Time::timeScale = 0;
  AudioListener::SetVolume(0);
  AudioListener::SetPause(true);
}

void GameManager::ResumeGame() {
  Time::timeScale = 1;
  AudioListener::SetVolume(1);
  AudioListener::SetPause(false);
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

}  // namespace arrowsong
