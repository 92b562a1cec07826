#pragma once
// The gameplay scene's owner: it sets up the song's chart, audio and stage, and owns the song's
// three parts (the clock, the scorer and the flow), which it hands to the scene's components.
// Each frame it asks the flow for the end decision and shows the result.

#include <exception>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "content/content_assets.hpp"
#include "content/replay.hpp"
#include "content/song_choice.hpp"
#include "gameplay/judgement.hpp"
#include "gameplay/scorer.hpp"
#include "gameplay/song_clock.hpp"
#include "gameplay/song_flow.hpp"
#include "platform/core/object.hpp"
#include "platform/core/routine.hpp"
#include "platform/core/sprite.hpp"
#include "platform/media/audio_source.hpp"

namespace arrowsong {

class SongScreens;
class Player2;
class ArrowSpawner;
class LaneReceptor;
class SongReader;
class OutputCompliment;
class FallingNote;
struct Week;
struct AllFreePlaySongs;
struct PlayerSongPlay;
template <class T>
struct Asset;

class GameManager : public Component {
 public:
  static constexpr float kStartScore = Scorer::kStartBar;
  // Weeks from this index on have a vocal track that decides the end, and a companion.
  static constexpr int kFirstVocalWeek = arrowsong::kFirstVocalWeek;
  // Where the results and pause panels lead back to.
  static constexpr const char* kTitleSceneName = "Main";

  // The live controller of the gameplay scene; reads empty once that scene is gone.
  static inline Ref<GameManager> instance;

  // The three parts of a song, handed by reference to the scene's components as it is built.
  SongClock& clock() { return parts_.clock; }
  const SongClock& clock() const { return parts_.clock; }
  Scorer& scorer() { return parts_.scorer; }
  const Scorer& scorer() const { return parts_.scorer; }
  SongFlow& flow() { return parts_.flow; }
  const SongFlow& flow() const { return parts_.flow; }

  // What is played, handed to the scene as it loads.
  SongChoice choice;
  // The choice a replay hands on: this song again, or in story the week's song the run is at.
  SongChoice ReplayChoice() const;

  Ref<SongScreens> uiManager;
  Ref<GameObject> arrowsLastPos;
  int actualWeekIndex = 0;
  Ref<Player2> player2;
  Ref<ArrowSpawner> arrowSpawner;
  Ref<SongReader> songReader;
  Ref<AudioSource> instMusic;
  Ref<AudioSource> voices;
  std::shared_ptr<const Week> actualWeek;
  float arrowSpeed = 0;
  Ref<GameObject> backgroundsParent;
  Ref<GameObject> bfParent;
  Ref<GameObject> gfParent;
  Ref<GameObject> playerParent;
  Ref<GameObject> newBf_;
  Ref<SpriteRenderer> outputSpriteRenderer;
  Ref<GameObject> outputObj;
  Ref<OutputCompliment> oc;

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

  void StartGame();
  void SetupWeek();
  void SetupFreePlayMode();
  // A song of the player's songs folder, chosen in free play (game_manager_player_song.cpp).
  void SetupPlayerSong(const std::string& folder);
  void NextPlayerSong(const std::string& folder);
  void SetupCharacters();

  // The pop-up, the timing line and the combo of a judged press.
  void ShowJudgement(const Judgement& j);
  void ShowYouWinPanel();
  void ShowYouLosePanel();
  // After a result: the next song (story: this scene again, at the week's next song; free play:
  // the catalogue's or the songs folder's next, once the screens have had it paid for), a replay,
  // the title.
  void NextSong();
  void ReplayButton();
  void LoadMenu();
  // A practice ends where it is, as the player asked: its results show the section's figures.
  void EndPractice();
  bool practice() const { return choice.options.practice; }

  // The free-play song after index a, in the cycle of paths::kFreePlaySongCount (the flow decides).
  static int NextFreePlayIndex(int a);

  // The receptor of lane 0 left, 1 down, 2 up, 3 right.
  LaneReceptor* Receptor(int lane) const { return parts_.scorer.Receptor(lane); }
  const std::string& title() const { return songName; }

  float scrollSpeed() const { return scrollSpeed_; }

  // True while a replay is watched: its presses play, and nothing is paid, kept or recorded.
  bool watching() const { return choice.options.watch != nullptr; }
  // The replay of this scene's play once its end was decided (also when it could not be stored),
  // and the file it went to (empty when it was not stored).
  std::shared_ptr<const Replay> lastReplay() const { return lastReplay_; }
  const std::filesystem::path& lastReplayFile() const { return lastReplayFile_; }
  // The song's own offset as this play used it, ms.
  int songOffsetMs() const { return songOffsetMs_; }

  // Told when a play's replay has been made (and stored, when the store is a file).
  static inline std::function<void(GameManager&, const Replay&)> replayRecorded;

  // True once the song's clips are decoded (they decode off the main thread from scene start).
  bool clipsReady() const;

  // Told once per song when its end is decided (the run report listens).
  static inline std::function<void(GameManager&, bool won)> songDecided;
  // Told when a song cannot start (its content failed to load), with the error.
  static inline std::function<void(GameManager&, std::exception_ptr)> songFailedToStart;

 private:
  Routine WaitFewSecThenStartGame();
  void Starting();
  void SpawnCompliment();
  void SetTitle();
  void InstantiateBf();
  void InstantiateGf();
  void HandBfToInput();
  void ReadSettings();
  void PrepareClips();
  std::shared_ptr<const AudioClip> TakeClip(const Asset<AudioClip>& clip);
  PlayerSongPlay TakePlayerSong(const std::string& folder);
  void ClearComboText();
  // The replay's header as the song starts, and its end and results once decided.
  void BeginRecording();
  void FinishRecording(bool won);
  // A watched replay ends where its play ended, as it ended.
  std::optional<bool> DecideWatched();
  // The practice loop goes back to the lead-in before its start.
  void LoopBack();
  void ShowResult(bool won);
  void ShowJudgementDetail(const Judgement& j);

  // The scorer and the flow read the clock beside them, in a copy too.
  struct Parts {
    SongClock clock;
    Scorer scorer{clock};
    SongFlow flow{clock};
    Parts() = default;
    Parts(const Parts& o) : clock(o.clock), scorer(o.scorer, clock), flow(o.flow, clock) {}
    Parts& operator=(const Parts&) = delete;
  };
  Parts parts_;
  std::string songName;
  bool updatedEnabled = false;
  std::shared_ptr<const AllFreePlaySongs> freeplaySongsData;
  Ref<GameObject> newGf_;
  bool duplicate_ = false;
  Ref<GameObject> lastPopup_;
  std::map<std::string, std::shared_future<std::shared_ptr<AudioClip>>> decoding_;
  // A song of the player's folder is read and decoded whole on another thread.
  std::shared_future<std::shared_ptr<const PlayerSongPlay>> playerSong_;
  float scrollSpeed_ = 1;
  int songOffsetMs_ = 0;
  Replay recording_;
  std::shared_ptr<const Replay> lastReplay_;
  std::filesystem::path lastReplayFile_;
};

}  // namespace arrowsong
