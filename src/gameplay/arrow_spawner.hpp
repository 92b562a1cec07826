#pragma once
// Turns the chart into events on the song clock: each player entry becomes a note made a lead
// time before its time, each opponent entry a singing cue at its time. The chart is read into one
// list in the order things fall due and a cursor walks it, so a frame costs only what falls due
// in it, and a pause (which stops the song clock) holds everything. Also places the lanes on
// screen.

#include <array>
#include <vector>

#include "platform/core/camera.hpp"
#include "platform/core/object.hpp"
#include "platform/core/routine.hpp"

namespace arrowsong {

class Arrow;

class ArrowSpawner : public Component {
 public:
  // Seconds between a note's creation and its time at a scroll speed of 1: it falls from the
  // spawn row to its receptor in that time.
  static constexpr float kNoteLeadSeconds = 1.96f;
  static constexpr float kCueLeadSeconds = 0;
  static constexpr int kEasy = 1;
  // A playfield this many world units wide keeps the lane objects at scale 1.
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
  void Update() override;

  void SpawnArrows2();
  void SetupSpritePositionBasedOnUi_bottom();
  void SetupSpritePositionBasedOnUi_Top();
  void CalculateDistance();

  float distanceToSpawnRow() const { return distance; }
  int difficulty() const { return diff; }
  // The lead time and fall speed (world units a second) of this song's notes in a lane.
  float leadSeconds() const { return dur; }
  float fallSpeed(int lane) const { return laneSpeed_.at(lane); }
  // Entries not yet due.
  size_t pendingEntries() const { return pending_.size() - next_; }

 private:
  struct Entry {
    double dueAt;  // song seconds
    float afterDuration, arrowId, holdDuration;
    bool note;  // false: an opponent cue
  };
  void waitThenSpawnAnArrow(const Entry& e);
  void waitThenPlaySingerAnimation(const Entry& e);
  Arrow* SpawnArrowLeft(float dur);
  Arrow* SpawnArrowDown(float dur);
  Arrow* SpawnArrowUp(float dur);
  Arrow* SpawnArrowRight(float dur);
  Arrow* SpawnArrow(const Ref<GameObject>& laneTemplate, float dur);
  void PlaceOver(const Ref<GameObject>& laneObject, const Ref<GameObject>& uiArrow);
  void GetNewScale(GameObject& trs_sprite, GameObject& trs_ui);
  void MeasureLanes();

  float newSpriteScale = 1;
  float distance = 0;
  Ref<Camera> cam;
  int diff = 0;
  // Story easy drops about half the notes; a player's own easy chart is easy already.
  bool halveEasy = true;
  float dur = 0;
  float dur2 = 0;
  std::vector<Entry> pending_;
  size_t next_ = 0;
  std::array<float, 4> laneSpeed_{};
};

// The width in world units of the portrait area the screen layer fits into the window: the lanes
// and their speed scale with it, so the playfield keeps its proportions on any screen shape.
float PlayfieldWorldWidth();

}  // namespace arrowsong
