#pragma once
// The hub of the gameplay scene: reads the choices the menus stored, sets up the song's chart,
// audio and stage, starts it, moves the score bar every frame and decides when the song is over.

#include <exception>
#include <functional>
#include <future>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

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
struct PlayerSongPlay;
template <class T>
struct Asset;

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
  // Notes that left their window unstruck; they count in totalMissed as well.
  int missedNotes = 0;
  int combo = 0;
  int maxCombo = 0;
  int holdsKept = 0;
  int holdsDropped = 0;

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

  // The song clock: chart seconds from the deciding track's playback position, less the audio
  // offset. `stamp` is a time on the audio device's clock (an input event's); kNoStamp reads this
  // frame's value, which never runs backwards. Before the song starts it reads minus infinity.
  double SongTimeAt(double stamp) const;
  double songTime() const;
  // Where notes are drawn from: the song clock shifted by the visual offset.
  double drawTime() const { return songTime() + visualOffset_; }
  float scrollSpeed() const { return scrollSpeed_; }
  bool ghostTapping() const { return ghostTapping_; }

  // Judgement of a hit by its error (seconds, negative early): sets the word `cmp` that
  // ShowCompliment counts, the combo and the timing figures, and adds the note to judgedNotes.
  void JudgePress(double errorSeconds, int lane = -1,
                  double chartTime = std::numeric_limits<double>::quiet_NaN());
  void NoteMissed(const Arrow& note);
  void BreakCombo();
  void HoldEnded(bool kept);
  double lastErrorMs() const { return lastErrorMs_; }
  double accuracyPercent() const;
  std::string grade() const;
  int points() const;

  // True once the song's clips are decoded (they decode off the main thread from scene start).
  bool clipsReady() const;

  // Real time at which the chart's time 0 falls (the moment the notes were scheduled).
  double songStartRealTime() const { return songStartReal_; }
  // Game seconds from StartGame to the end decision (or to now while playing).
  double songSeconds() const;

  // Timing of hits: each judged press's error.
  int timedNotes() const { return timedNotes_; }
  double timingMeanAbsMs() const { return timedNotes_ ? timingAbsSumMs_ / timedNotes_ : 0; }
  double timingMaxAbsMs() const { return timingMaxAbsMs_; }
  // Every judged press of this song, in the order judged (the run report lists them).
  struct JudgedNote {
    int lane;
    double chartTime, errorSeconds;
    std::string judgement;  // the word `cmp` took
  };
  std::vector<JudgedNote> judgedNotes;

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
  const AudioSource* DecidingTrack() const;
  const AudioSource* ClockTrack() const;
  bool SongAudioOver() const;
  void StoreBest();
  void ShowJudgementDetail();

  std::string songName;
  bool updatedEnabled = false;
  bool claimed = false;
  bool duplicate_ = false;
  bool nextSongChosen_ = false;
  double startGameTime_ = 0, endTime_ = -1;
  double songStartReal_ = 0;
  int timedNotes_ = 0;
  double timingAbsSumMs_ = 0, timingMaxAbsMs_ = 0;
  double lastErrorMs_ = 0;
  Ref<GameObject> lastPopup_;
  std::map<std::string, std::shared_future<std::shared_ptr<AudioClip>>> decoding_;
  // A song of the player's folder is read and decoded whole on another thread.
  std::shared_future<std::shared_ptr<const PlayerSongPlay>> playerSong_;
  double audioOffset_ = 0, visualOffset_ = 0;
  float scrollSpeed_ = 1;
  bool ghostTapping_ = false;
  static constexpr double kNotStarted = -std::numeric_limits<double>::infinity();
  mutable long clockFrame_ = -1;
  mutable double clockRealTime_ = -1;
  mutable double frameSongTime_ = kNotStarted;
  double barSongTime_ = 0;
};

}  // namespace arrowsong
