#pragma once
// Turns the chart into events in time: each player entry becomes a note created a fixed lead time
// before its time, each opponent entry a singing cue at its time. Waits count real time, so the
// schedule keeps step with the music while the game is paused. Also places the lanes on screen.

#include "platform/core/camera.hpp"
#include "platform/core/object.hpp"
#include "platform/core/routine.hpp"

namespace arrowsong {

class Arrow;

class ArrowSpawner : public Component {
 public:
  // Seconds between a note's creation and its time: it falls 1372 world units in that time.
  static constexpr float kNoteLeadSeconds = 1.96f;
  static constexpr float kCueLeadSeconds = 0;
  static constexpr int kEasy = 1;
  // A view this many world units wide keeps the lane objects at scale 1.
  static constexpr float kLayoutReferenceWidth = 20;

  Ref<GameObject> arrowLeft, arrowDown, arrowTop, arrowRight;
  Ref<GameObject> arrowLeft_t, arrowDown_t, arrowTop_t, arrowRight_t;
  Ref<GameObject> arrowsParent;
  Ref<GameObject> arrowTemplateParent;
  float ui_scale = 1, sprite_scale = 1;
  int totalArrows = 0;

  // For the run report.
  int notesCreated = 0;
  int cuesPlayed = 0;

  void Start() override;

  void SpawnArrows2();
  void SetupSpritePositionBasedOnUi_bottom();
  void SetupSpritePositionBasedOnUi_Top();
  void CalculateDistance();

  float distanceToSpawnRow() const { return distance; }
  int difficulty() const { return diff; }

 private:
  Routine waitThenSpawnAnArrow(float afterDuration, float arrowId, float holdDuration);
  Routine waitThenPlaySingerAnimation(float afterDuration, float arrowId, float holdDuration);
  Arrow* SpawnArrowLeft(float dur);
  Arrow* SpawnArrowDown(float dur);
  Arrow* SpawnArrowUp(float dur);
  Arrow* SpawnArrowRight(float dur);
  Arrow* SpawnArrow(const Ref<GameObject>& laneTemplate, float dur);
  void PlaceOver(const Ref<GameObject>& laneObject, const Ref<GameObject>& uiArrow);
  void GetNewScale(GameObject& trs_sprite, GameObject& trs_ui);

  float newSpriteScale = 1;
  float distance = 0;
  Ref<Camera> cam;
  int diff = 0;
  // Story easy drops about half the notes; a player's own easy chart is easy already.
  bool halveEasy = true;
  float dur = 0;
  float dur2 = 0;
};

}  // namespace arrowsong
