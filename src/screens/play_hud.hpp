#pragma once
// What a player reads while a song plays: the score counting up to the scorer's points, the
// accuracy so far, the song's progress, a MISS for a missed note or an unwanted press, the hit
// error bar of the last presses, a receptor glow and burst coloured by each judgement, and the
// touch lanes' capsules while the player plays by touch.
//
// The judgement word, its early/late figure and the combo stand above the last 40 % of the notes'
// fall, so they never cover a note the player is about to hit; the scene builder places them
// with JudgementStack.

#include <array>
#include <vector>

#include "gameplay/judgement.hpp"
#include "platform/core/object.hpp"
#include "platform/core/sprite.hpp"
#include "platform/core/ui.hpp"

namespace arrowsong {

class GameManager;

// Where the judgement read-outs go, in the screen layer's reference units (from the bottom), for
// notes that fall from `spawnY` to `receptorY` and are `noteSize` tall.
struct JudgementStack {
  // The share of the fall, ending at the receptor, that nothing may cover.
  static constexpr float kClearShare = 0.4f;
  static constexpr float kGap = 6;
  static constexpr float kTimingHeight = 28, kComboHeight = 40;
  float clearTop;  // the top of the kept-clear area: the highest note edge in it
  float timingY, wordY, comboY;
  static JudgementStack For(float receptorY, float spawnY, float noteSize, float wordHeight);
};

// A hit-error bar: presses as ticks on a ±kRangeMs scale, over bands for the judgement rows.
struct HitErrorScale {
  static constexpr double kRangeMs = 200;
  static constexpr int kTicks = 20;
  // The tick's place from the bar's centre, -1 (kRangeMs early) to 1 (late), clamped.
  static float Place(double errorSeconds);
};

class PlayHud : public Component {
 public:
  static constexpr float kMissSeconds = 0.5f;
  static constexpr float kGlowSeconds = 0.25f;
  // The score reaches its new value in about this long.
  static constexpr float kScoreCatchUpSeconds = 0.25f;

  Ref<GameManager> game;
  Ref<Text> score, accuracy, difficulty;
  Ref<Image> progress;
  // The world object the judgement pop-ups are cloned from, and the screen point it stands over.
  Ref<GameObject> judgementPoint;
  Ref<GameObject> miss;
  Ref<GameObject> errorBar;
  std::vector<Ref<Image>> ticks;
  float errorBarHalfWidth = 100;
  std::array<Ref<Image>, 4> capsules;
  Color capsuleColor = Color{1, 1, 1, 0.15f};
  std::array<Ref<SpriteRenderer>, 4> glows, bursts;

  void Start() override;
  void Update() override;
  // A counted judgement: lights its lane and the error bar, and puts away a MISS still showing.
  void Judged(const Judgement& j);

  int shownScore() const { return shownScore_; }
  bool missShowing() const { return miss && miss->activeSelf(); }
  bool capsulesShown() const { return capsulesShown_; }

 private:
  void ShowMiss();
  void PlaceJudgement();
  void DrawErrorBar();
  void ShowCapsules(bool shown);

  double shownScoreExact_ = 0;
  int shownScore_ = 0;
  int countFrom_ = 0, countTo_ = 0;
  float countedFor_ = 0;
  int seenMisses_ = 0;
  float missLeft_ = 0;
  std::array<float, 4> glowLeft_{};
  std::vector<Judgement> recent_;
  bool capsulesShown_ = true;
};

}  // namespace arrowsong
