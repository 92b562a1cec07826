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

class FallingNote;
class GameManager;

class ArrowSpawner : public Component {
 public:
  // Seconds between a note's creation and its time at a scroll speed of 1: it falls from the
  // spawn row to its receptor in that time.
  static constexpr float kNoteLeadSeconds = 1.96f;
  static constexpr float kCueLeadSeconds = 0;
  static constexpr int kEasy = 1;
  // A playfield this many world units wide keeps the lane objects at scale 1.
  static constexpr float kLayoutReferenceWidth = 20;

  static constexpr int kLanes = 4;

  // Per lane (0 left, 1 down, 2 up, 3 right): the note template, which stands on the spawn row,
  // and the receptor's object on the receptor row.
  std::array<Ref<GameObject>, kLanes> noteTemplates;
  std::array<Ref<GameObject>, kLanes> receptorObjects;
  Ref<GameObject> arrowsParent;
  Ref<GameObject> arrowTemplateParent;
  float ui_scale = 1, sprite_scale = 1;

  // For the run report.
  int notesCreated = 0;
  int cuesPlayed = 0;

  void Start() override;
  void Update() override;

  // Reads the chart into the list of entries the song clock walks: those of the flow's section
  // only (the whole chart unless the play starts later or loops), and only those count.
  void ScheduleChart();
  // The loop goes back to its start: every note still on the lanes goes, unjudged, and the
  // section's entries fall due again as the song clock comes to them.
  void Rewind();
  // Lays the lanes out under the screen layer's points: the note templates on the spawn row, the
  // receptors on the receptor row.
  void PlaceSpawnRow();
  void PlaceReceptorRow();
  void CalculateDistance();

  float distanceToSpawnRow() const { return distance; }
  int difficulty() const { return diff; }
  // The lead time and fall speed (world units a second) of this song's notes in a lane.
  float leadSeconds() const { return dur; }
  float fallSpeed(int lane) const { return laneSpeed_.at(lane); }
  // Entries not yet due.
  size_t pendingEntries() const { return pending_.size() - next_; }
  // One flag per player entry of the chart, in chart order: true once its note was made.
  const std::vector<bool>& notesMade() const { return made_; }

 private:
  struct Entry {
    double dueAt;  // song seconds
    float timeMs;
    int lane;  // 0-3, or -1 for a chart lane that names none
    float holdMs;
    bool note;  // false: an opponent cue
    int index;  // a player entry's place in the chart's player entries
  };
  GameManager& Owner() const;
  void MakeNote(const Entry& e);
  void PlayCue(const Entry& e);
  FallingNote* Instantiate(const Ref<GameObject>& laneTemplate, float holdMs);
  void PlaceOver(const Ref<GameObject>& laneObject, const Ref<GameObject>& uiPoint);
  void ScaleToPlayfield(GameObject& laneObject);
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
  std::vector<bool> made_;
  // Where the lane mods put each chart lane.
  std::array<int, kLanes> laneMap_ = {0, 1, 2, 3};
  size_t next_ = 0;
  std::array<float, 4> laneSpeed_{};
};

// The width in world units of the portrait area the screen layer fits into the window: the lanes
// and their speed scale with it, so the playfield keeps its proportions on any screen shape.
float PlayfieldWorldWidth();

}  // namespace arrowsong
