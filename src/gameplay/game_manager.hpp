#pragma once
// The hub of the gameplay scene: reads the choices the menus stored, sets up the song's chart,
// audio and stage, starts it, moves the score bar every frame and decides when the song is over.

#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "content/content_assets.hpp"
#include "platform/core/object.hpp"
#include "platform/core/routine.hpp"
#include "platform/core/sprite.hpp"
#include "platform/media/audio_source.hpp"

namespace arrowsong {

class SongScreens;
class Player2;
class ArrowSpawner;
class ArrowTopFixed;
class SongReader;
class OutputCompliment;
class Arrow;
struct Week;
struct AllFreePlaySongs;

class GameManager : public Component {
 public:
  static constexpr float kStartScore = 0.5f;
  static constexpr float kScoreDriftPerSecond = 0.01f;
  static constexpr float kLoseAbove = 0.98f;
  static constexpr float kHitScoreStep = 0.01f;
  static constexpr float kMissScoreStep = 0.02f;
  static constexpr double kStartDelaySeconds = 1.0;
  // Weeks from this index on have a vocal track that decides the end, and a companion.
  static constexpr int kFirstVocalWeek = arrowsong::kFirstVocalWeek;
  // Where the results and pause panels lead back to.
  static constexpr const char* kTitleSceneName = "Main";

  // The live controller of the gameplay scene; reads empty once that scene is gone.
  static inline Ref<GameManager> instance;
  // Position of the song within the story week; kept for the whole run, never stored.
  static inline int actualSong = 0;

  Ref<SongScreens> uiManager;
  int totalArrows = 0;
  int totalClicked = 0;
  int totalMissed = 0;
  int perfectShot = 0;
  int goodShot = 0;
  int badShot = 0;
  Ref<GameObject> arrowsLastPos;
  int actualWeekIndex = 0;
  Ref<Player2> player2;
  Ref<ArrowSpawner> arrowSpawner;
  Ref<ArrowTopFixed> left, right, up, down;
  Ref<GameObject> spritesScene;
  Ref<GameObject> background;
  Ref<SongReader> songReader;
  Ref<AudioSource> instMusic;
  Ref<AudioSource> voices;
  float score = kStartScore;
  bool stopGame = false;
  bool gameStarted = false;
  std::shared_ptr<const Week> actualWeek;
  float arrowSpeed = 0;
  std::shared_ptr<const AllFreePlaySongs> freeplaySongsData;
  Ref<GameObject> backgroundsParent;
  Ref<GameObject> bfParent;
  Ref<GameObject> gfParent;
  Ref<GameObject> playerParent;
  Ref<GameObject> newBf_;
  Ref<GameObject> newGf_;
  Ref<SpriteRenderer> outputSpriteRenderer;
  Ref<GameObject> outputObj;
  std::string cmp;
  Ref<OutputCompliment> oc;

  void Awake() override;
  void Start() override;
  void Update() override;

  void StartGame();
  void SetupWeek();
  void SetupFreePlayMode();
  // A song of the player's songs folder, chosen in free play (game_manager_player_song.cpp).
  void SetupPlayerSong(const std::string& folder);
  void NextPlayerSong(const std::string& folder);
  void SetupCharacters();
  void ScaleScene() {}

  void ShowCompliment();
  void IncreaseScore();
  void DecreaseScore();
  void ShowYouWinPanel();
  void ShowYouLosePanel();
  // After a result: the next song (story: reload; free play: through a rewarded ad), a replay,
  // the title.
  void PlayNext();
  void NextLevelForFreePlayCallBack(bool val);
  void ReplayButton();
  void LoadMenu();
  bool Claim();
  void ClaimCallback(bool val);
  void PauseGame();
  void ResumeGame();

  // The free-play song after index a, in the cycle of paths::kFreePlaySongCount.
  static int NextFreePlayIndex(int a);

  // The receptor of lane 0 left, 1 down, 2 up, 3 right.
  ArrowTopFixed* Receptor(int lane) const;
  const std::string& title() const { return songName; }
  bool updating() const { return updatedEnabled; }

  // Real time at which the chart's time 0 falls (the moment the notes were scheduled).
  double songStartRealTime() const { return songStartReal_; }
  // Game seconds from StartGame to the end decision (or to now while playing).
  double songSeconds() const;

  // Timing of created notes: a note's centre crossing its receptor minus its chart time.
  void RecordNoteTiming(const Arrow& note, double crossingRealTime);
  int timedNotes() const { return timedNotes_; }
  double timingMeanAbsMs() const { return timedNotes_ ? timingAbsSumMs_ / timedNotes_ : 0; }
  double timingMaxAbsMs() const { return timingMaxAbsMs_; }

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

  std::string songName;
  bool updatedEnabled = false;
  bool claimed = false;
  bool duplicate_ = false;
  bool nextSongChosen_ = false;
  double startGameTime_ = 0, endTime_ = -1;
  double songStartReal_ = 0;
  int timedNotes_ = 0;
  double timingAbsSumMs_ = 0, timingMaxAbsMs_ = 0;
};

}  // namespace arrowsong
