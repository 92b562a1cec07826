#include "gameplay/game_manager.hpp"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <climits>
#include <cmath>
#include <ctime>
#include <optional>
#include <stdexcept>
#include <vector>

#include "content/content_assets.hpp"
#include "content/content_check.hpp"
#include "content/play_rate.hpp"
#include "content/player_songs.hpp"
#include "content/progress_store.hpp"
#include "content/resource_paths.hpp"
#include "content/settings.hpp"
#include "content/song_reader.hpp"
#include "gameplay/arrow_button_controller.hpp"
#include "gameplay/arrow_spawner.hpp"
#include "gameplay/falling_note.hpp"
#include "gameplay/judgement.hpp"
#include "gameplay/lane_receptor.hpp"
#include "gameplay/output_compliment.hpp"
#include "gameplay/player2.hpp"
#include "gameplay/song_screens.hpp"
#include "platform/core/animator.hpp"
#include "platform/core/camera.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/input.hpp"
#include "platform/core/log.hpp"
#include "platform/core/random.hpp"
#include "platform/core/scene.hpp"
#include "platform/core/time.hpp"
#include "platform/core/ui.hpp"
#include "platform/data/prefs.hpp"
#include "platform/data/resources.hpp"
#include "platform/media/clip_loading.hpp"

namespace arrowsong {
namespace {

// The menu music keeper outlives scene changes; the song silences it by deactivating it.
constexpr const char* kMenuMusicTag = "MenuMusic";
constexpr int kNormal = 0, kEasy = 1, kHard = 2;
constexpr const char* kEarly = "EARLY ";
constexpr const char* kLate = "LATE ";
constexpr const char* kComboPrefix = "COMBO ";
// The title line while a replay plays.
constexpr const char* kWatchingPrefix = "REPLAY \u00b7 ";
// A combo is shown from its second hit on.
constexpr int kComboShownFrom = 2;
constexpr double kMsPerSecond = 1000;
constexpr const char* kClipExtensions[] = {".ogg", ".wav", ""};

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

std::string Upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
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
  scorer().judged = [this](const Judgement& j) { ShowJudgement(j); };
  scorer().comboBroken = [this] { ClearComboText(); };
  scorer().recorded = [this](const ReplayEvent& e) {
    if (!watching()) recording_.events.push_back(e);
  };
}

void GameManager::Start() {
  if (duplicate_) return;
  ReadSettings();
  StartRoutine(WaitFewSecThenStartGame());
}

void GameManager::ReadSettings() {
  // The offsets are set as the song starts, with the song's own one (SetTitle names the song).
  // Tenths of the base speed.
  scrollSpeed_ = static_cast<float>(settings::Get(settings::Id::ScrollSpeed)) / 10.0f;
  scorer().ghostTapping = settings::Get(settings::Id::GhostTapping) != 0;
  // A watched play is judged as it was played.
  if (watching()) scorer().ghostTapping = choice.options.watch->ghostTapping;
}

// The song's clips start decoding on other threads as the scene opens, so the frame that starts
// the song only has to play them. Anything that cannot be worked out here is left to the set-up,
// which reports it as it always has.
void GameManager::PrepareClips() {
  std::erase_if(UnfinishedDecodes(), [](const auto& f) { return Settled(f); });
  if (choice.playerSong()) {
    const int diff = choice.diff;
#ifdef __EMSCRIPTEN__
    // The browser build has no threads: the header and the chart, small, are read here, and the
    // tracks are read and decoded by the page as a built-in song's are (LoadClipInBackground),
    // waited for with them; the song is put together when it is taken.
    auto play = std::make_shared<PlayerSongPlay>(LoadPlayerSongChart(choice.playerFolder, diff));
    std::shared_future<std::shared_ptr<AudioClip>> inst, voices;
    inst = decoding_[play->song.inst] = LoadClipInBackground(play->song.dir / play->song.inst);
    if (!play->song.voices.empty())
      voices = decoding_[play->song.voices] =
          LoadClipInBackground(play->song.dir / play->song.voices);
    playerSong_ = std::async(std::launch::deferred, [play, inst, voices] {
                    play->inst = WithLeadIn(inst.get(), play->song.leadInMs);
                    if (voices.valid())
                      play->voices = WithLeadIn(voices.get(), play->song.leadInMs);
                    return std::shared_ptr<const PlayerSongPlay>(play);
                  }).share();
#else
    playerSong_ = std::async(std::launch::async, [f = choice.playerFolder, diff] {
                    return std::make_shared<const PlayerSongPlay>(LoadPlayerSongForPlay(f, diff));
                  }).share();
#endif
    return;
  }
  std::vector<const ClipAsset*> clips;
  const int week = choice.week;
  std::shared_ptr<const Week> story;
  if (choice.freePlay()) {
    if (!freeplaySongsData)
      freeplaySongsData = Resources::Load<AllFreePlaySongs>(paths::kAllFreePlaySongs);
    const size_t i = static_cast<size_t>(choice.song);
    if (i < freeplaySongsData->listInst.size()) clips.push_back(&freeplaySongsData->listInst[i]);
    if (i < freeplaySongsData->listVoices.size())
      clips.push_back(&freeplaySongsData->listVoices[i]);
  } else {
    story = Resources::Load<Week>(paths::WeekAsset(week));
    const int place = choice.song;
    const size_t song = place >= 0 && static_cast<size_t>(place) < story->insts.size()
                            ? static_cast<size_t>(place)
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
    decoding_[clip->path] = LoadClipInBackground(*file);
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
  return LoadPlayerSongForPlay(folder, choice.diff);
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
  // No fixed wait: the song starts as soon as its tracks are open and its chart is read. A long
  // track is kept encoded and decoded as it plays, behind the song's own lead-in, so opening it
  // takes a frame or two; a track that must be decoded whole (a short or damaged file, WAV, MP3)
  // is waited for rather than stall a frame. On the virtual clock a frame takes no time, so the
  // wait would depend on the machine: there the decode is joined at once and the start stays on
  // its frame.
  co_await Wait::NextFrame();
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
  // A rate from elsewhere than the game's own controls is refused before anything is set up.
  if (!play_rate::PercentOf(choice.options.rate))
    throw std::invalid_argument("rate " + std::to_string(choice.options.rate) + ": " +
                                play_rate::RangeMessage());
  arrowSpawner = Ref<ArrowSpawner>(GetComponent<ArrowSpawner>());
  if (GameObject* music = GameObject::FindWithTag(kMenuMusicTag);
      music && music->activeInHierarchy())
    music->SetActive(false);
  Camera* cam = Camera::main();
  if (!cam) throw std::logic_error("the gameplay scene has no main camera");
  arrowsLastPos->transform.SetPosition(
      cam->ScreenToWorldPoint({0, -static_cast<float>(cam->pixelHeight()), 0}));
  scorer().bar = Scorer::kStartBar;
  // A shuffle draws its order as the song starts; the replay keeps it.
  if (choice.options.mods.shuffle && choice.options.mods.shuffleSeed == 0)
    choice.options.mods.shuffleSeed =
        static_cast<std::uint32_t>(Random::RangeInclusive(1, INT_MAX));
  if (choice.freePlay()) {
    SetupFreePlayMode();
    Debug::Log("Game mode : Freeplay");
  } else {
    SetupWeek();
    Debug::Log("Game mode : Story Mode");
  }
  arrowSpeed = songReader->actualSong->speed;
  if (watching() && ChartContentHash(*songReader->actualSong) != choice.options.watch->chartHash)
    throw ReplayError("this replay's chart has changed since it was played");
  if (watching() && choice.options.watch->loops > 0)
    throw ReplayError("a practice whose loop came round cannot be watched");
  songOffsetMs_ = song_offset::Get(songName);
  clock().SetOffsets((settings::Get(settings::Id::AudioOffsetMs) + songOffsetMs_) / kMsPerSecond,
                     settings::Get(settings::Id::VisualOffsetMs) / kMsPerSecond);
  BeginRecording();
  ArrowSpawner& spawner = *arrowSpawner;
  spawner.CalculateDistance();
  spawner.PlaceSpawnRow();
  spawner.PlaceReceptorRow();
  StartGame();
}

void GameManager::SetupWeek() {
  actualWeekIndex = choice.week;
  actualWeek = Resources::Load<Week>(paths::WeekAsset(actualWeekIndex));
  const int diff = choice.diff;
  const std::vector<ChartAsset>* charts = &WeekCharts(*actualWeek, diff);
  if (diff != kNormal && diff != kEasy && diff != kHard) {
    // A stored difficulty that names no list would leave nothing to play.
    Debug::LogWarning("Diff " + std::to_string(diff) +
                      " is not a difficulty; playing the normal charts");
  }
  if (choice.song < 0 || static_cast<size_t>(choice.song) >= charts->size()) {
    // Reached after wins in a longer week: start this week from its first song.
    Debug::LogWarning("Song " + std::to_string(choice.song) + " is past the end of week " +
                      std::to_string(actualWeekIndex) + "; playing its first song");
    choice.song = 0;
    StoryPlace() = 0;
  }
  const size_t place = static_cast<size_t>(choice.song);
  SongReader& reader = *songReader;
  reader.jsonFile = charts->at(place).get();
  instMusic->clip = TakeClip(actualWeek->insts.at(place));
  if (actualWeekIndex >= kFirstVocalWeek) voices->clip = TakeClip(actualWeek->voices.at(place));
  reader.LoadSong();
  SetTitle();
  InstantiateUnder(paths::Backdrop(actualWeekIndex), backgroundsParent);
  SetupCharacters();
  InstantiateBf();
  if (actualWeekIndex >= kFirstVocalWeek) InstantiateGf();
  HandBfToInput();
}

void GameManager::SetupFreePlayMode() {
  if (choice.playerSong()) return SetupPlayerSong(choice.playerFolder);
  actualWeekIndex = choice.week;
  const int i = choice.song;
  if (!freeplaySongsData) {
    freeplaySongsData = Resources::Load<AllFreePlaySongs>(paths::kAllFreePlaySongs);
    LogContentViolationsOnce();
  }
  SongReader& reader = *songReader;
  reader.jsonFile = FreePlayChart(*freeplaySongsData, i, choice.week, choice.diff).get();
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
    ui->songName->text = (watching() ? kWatchingPrefix : "") + Upper(songName);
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
  if (auto* input = FindObjectOfType<ArrowButtonController>()) {
    input->bfAnimC = Ref<Animator>(ControllerOf(*newBf_));
    input->watching = choice.options.watch;
  }
}

void GameManager::StartGame() {
  if (flow().started) return;
  if (!arrowSpawner) arrowSpawner = Ref<ArrowSpawner>(GetComponent<ArrowSpawner>());
  // The chosen rate (checked at the set-up): both tracks play at it, and the clock reads the
  // song's time through them.
  const double rate = choice.options.rate;
  instMusic->speed = rate;
  if (voices) voices->speed = rate;
  clock().SetRate(rate);
  instMusic->Play();
  flow().Begin();
  clock().SetTracks(instMusic, voices, actualWeekIndex >= kFirstVocalWeek);
  flow().SetSection(choice.options);
  arrowSpawner->ScheduleChart();
  if (voices) voices->Play();
  // A play that starts later in the song starts its music there, on the one clock.
  if (flow().PlayFrom() > 0) {
    clock().SeekTo(flow().PlayFrom());
    scorer().RiseFrom(flow().PlayFrom());
  }
  updatedEnabled = true;
  flow().MarkStarted();
}

void GameManager::Update() {
  if (duplicate_) return;
  // The timing line goes with the pop-up it belongs to.
  if (!lastPopup_ && uiManager && uiManager->judgementTiming &&
      uiManager->judgementTiming->gameObject()->activeSelf())
    uiManager->judgementTiming->gameObject()->SetActive(false);
  if (!updatedEnabled || flow().stopped || !flow().started) return;
  Slider& bar = *uiManager->slider;
  if (flow().LoopDue(clock().songTime())) LoopBack();
  scorer().RiseWithSong(clock().songTime());
  bar.value = scorer().bar;
  const std::optional<bool> won = watching() ? DecideWatched() : flow().Decide(bar.value);
  if (won) ShowResult(*won);
}

void GameManager::ShowResult(bool won) {
  // A practice keeps no best; a watched play was kept when it was played.
  if (!practice() && !watching())
    scorer().StoreBests(songName, choice.diff, play_rate::NearestPercent(choice.options.rate));
  if (!watching()) FinishRecording(won);
  if (songDecided) songDecided(*this, won);
  if (won)
    ShowYouWinPanel();
  else
    uiManager->ShowLosePanel();
}

void GameManager::LoopBack() {
  // Every window of the pass has closed by now: what went by unstruck is missed before it goes.
  const double now = clock().songTime();
  for (int lane = 0; lane < Scorer::kLanes; ++lane)
    if (LaneReceptor* r = Receptor(lane)) {
      r->ClosePassedWindows(now);
      r->Clear();
    }
  if (arrowSpawner) arrowSpawner->Rewind();
  clock().SeekTo(flow().PlayFrom());
  scorer().RiseFrom(flow().PlayFrom());
  flow().LoopedBack();
}

void GameManager::EndPractice() {
  if (!practice() || !flow().started || flow().decided()) return;
  const bool won = flow().DecideNow(scorer().bar);
  // The section's results, without the rest of the song under them.
  if (instMusic) instMusic->Stop();
  if (voices) voices->Stop();
  ShowResult(won);
}

void GameManager::ClearComboText() {
  if (uiManager && uiManager->comboCounter) uiManager->comboCounter->text.clear();
}

void GameManager::ShowJudgement(const Judgement& j) {
  if (oc) {
    const Sprite* pictures[] = {&oc->perfect, &oc->good, &oc->bad};
    if (outputSpriteRenderer) outputSpriteRenderer->sprite = *pictures[j.rank()];
  } else if (outputSpriteRenderer) {
    outputSpriteRenderer->sprite = Sprite{};
  }
  SpawnCompliment();
  ShowJudgementDetail(j);
  if (SongScreens* ui = uiManager.get()) ui->ShowJudged(j);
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

void GameManager::ShowJudgementDetail(const Judgement& j) {
  SongScreens* ui = uiManager.get();
  if (!ui) return;
  if (Text* timing = ui->judgementTiming.get()) {
    const long ms = std::lround(j.errorSeconds * kMsPerSecond);
    std::string line = std::to_string(std::labs(ms)) + " ms";
    if (ms < 0) line = kEarly + line;
    if (ms > 0) line = kLate + line;
    timing->text = line;
    timing->gameObject()->SetActive(lastPopup_.get() != nullptr);
  }
  if (Text* counter = ui->comboCounter.get())
    counter->text =
        scorer().combo >= kComboShownFrom ? kComboPrefix + std::to_string(scorer().combo) : "";
}

void GameManager::BeginRecording() {
  Replay& r = recording_;
  // Presses before the song started were judged (and counted) too: they stay in.
  std::vector<ReplayEvent> before = std::move(r.events);
  r = Replay{};
  r.events = std::move(before);
  r.mode = choice.playerSong() ? Replay::Mode::PlayerSong
           : choice.freePlay() ? Replay::Mode::FreePlay
                               : Replay::Mode::Story;
  r.week = choice.week;
  r.diff = choice.diff;
  r.song = choice.song;
  r.playerFolder = choice.playerFolder;
  r.title = songName;
  r.chartHash = ChartContentHash(*songReader->actualSong);
  r.rate = choice.options.rate;
  r.audioOffsetMs = settings::Get(settings::Id::AudioOffsetMs);
  r.visualOffsetMs = settings::Get(settings::Id::VisualOffsetMs);
  r.songOffsetMs = songOffsetMs_;
  r.ghostTapping = scorer().ghostTapping;
  r.mods = choice.options.mods;
}

void GameManager::FinishRecording(bool won) {
  Replay& r = recording_;
  r.playedAt = static_cast<std::int64_t>(std::time(nullptr));
  r.practice = practice();
  r.loops = flow().loops();
  r.won = won;
  r.endClosedTo = scorer().closedTo();
  r.tally = scorer().Tally();
  if (arrowSpawner) r.notesPlayed = arrowSpawner->notesMade();
  lastReplay_ = std::make_shared<const Replay>(r);
  if (const std::filesystem::path dir = CurrentReplaysDir(); !dir.empty()) {
    try {
      lastReplayFile_ = SaveReplay(dir, r);
    } catch (const std::exception& e) {
      // The play goes on to its results; only watching it later is lost.
      Debug::LogWarning(std::string("the replay was not stored: ") + e.what());
    }
  }
  if (replayRecorded) replayRecorded(*this, *lastReplay_);
}

std::optional<bool> GameManager::DecideWatched() {
  const Replay& r = *choice.options.watch;
  if (clock().songTime() < r.endClosedTo && !clock().AudioOver()) return std::nullopt;
  // Every press the play had is in, and the windows close where they had closed.
  if (auto* input = FindObjectOfType<ArrowButtonController>()) input->FeedReplay(INFINITY);
  if (r.endClosedTo > scorer().closedTo()) scorer().CloseWindows(r.endClosedTo);
  return flow().End(r.won);
}

void GameManager::ShowYouWinPanel() {
  // A practice or a watched win moves no story on.
  if (!practice() && !watching())
    flow().Won(choice, actualWeek ? static_cast<int>(actualWeek->normal.size()) : 0);
  uiManager->ShowWinPanel();
}

void GameManager::ShowYouLosePanel() { uiManager->ShowLosePanel(); }

int GameManager::NextFreePlayIndex(int a) {
  return SongFlow::NextFreePlayCard(a, paths::kFreePlaySongCount);
}

void GameManager::NextSong() {
  SongFlow::Next next = SongFlow::NextAfter(choice, StoryPlace(), paths::kFreePlaySongCount);
  // Story plays this scene again at the run's place, as often as asked.
  if (next.from == SongFlow::Next::From::Week) {
    HandSongChoice(next.choice);
    return SceneManager::LoadScene(SceneManager::ActiveSceneName());
  }
  if (flow().nextSongTaken()) return;
  if (next.from == SongFlow::Next::From::Folder) {
    flow().TakeNextSong();
    return NextPlayerSong(choice.playerFolder);
  }
  // The card is read before anything is stored or taken, so a missing card changes nothing.
  next.choice.week = Resources::Load<FreePlaySong>(paths::FreePlayCard(next.choice.song))->week;
  Prefs::SetString(keys::kGameMode, modes::kFreePlay);
  Prefs::SetInt(keys::kFreePlaySong, next.choice.song);
  Prefs::SetInt(keys::kWeek, next.choice.week);
  flow().TakeNextSong();
  HandSongChoice(next.choice);
  SceneManager::LoadScene(SceneManager::ActiveSceneName());
}

SongChoice GameManager::ReplayChoice() const { return SongFlow::Again(choice, StoryPlace()); }

void GameManager::ReplayButton() {
  HandSongChoice(ReplayChoice());
  SceneManager::LoadScene(SceneManager::ActiveSceneName());
}

void GameManager::LoadMenu() { SceneManager::LoadScene(kTitleSceneName); }

}  // namespace arrowsong
