#pragma once
// The receptor of one lane. It keeps its lane's unjudged notes in time order; each note has its own
// hit window around its time on the song clock, and a press is matched to the earliest unjudged
// note whose window holds the press's own time. A struck hold note is frozen on the receptor and
// scored when the lane is kept down to its end.

#include <deque>

#include "platform/core/animator.hpp"
#include "platform/core/object.hpp"
#include "platform/core/routine.hpp"

namespace arrowsong {

class FallingNote;
class Scorer;
class SongClock;

class LaneReceptor : public Component {
 public:
  // A hold let go this little before its end still counts as kept to the end.
  static constexpr double kHoldReleaseGraceSeconds = 0.09;

  // True while the earliest unjudged note of the lane is inside its window.
  bool collided = false;
  // Parts of the scene's song, handed over as the scene is built; they live as long as it does.
  Ref<const SongClock> clock;
  Ref<Scorer> scorer;
  Ref<Animator> animC;
  // The hold length (seconds) of the note a press matched; 0 once no hold runs.
  float holdDur = 0;
  bool isUserHolding = false;
  bool confirmed = false;
  Ref<Animator> animC_juicy;

  void Update() override;

  // A note made for this lane; notes arrive in the order of their times.
  void AddNote(FallingNote& note);
  // The earliest unjudged note whose window holds `songTime`, or nullptr.
  FallingNote* NoteAt(double songTime);
  // The earliest unjudged note, for the autoplay bot.
  FallingNote* NextNote();
  // Judges `note` struck: a tap goes at once, a hold is frozen on the receptor.
  void Strike(FallingNote& note);
  // Notes whose windows have closed by `songTime` unstruck are missed; each is told to the game
  // once.
  void ClosePassedWindows(double songTime);
  // Where the lane was let go on the song clock (a hold released early is dropped).
  void Released(double songTime);
  // The song went back (a loop): the lane forgets its waiting notes and any hold, unjudged.
  void Clear();

  void HideObject();
  bool IsObjActive() const;
  void CheckIfNeedToHold();

  bool needsHold() const { return needToHold; }
  // The note struck last.
  GameObject* lastEntered() const { return obj.get(); }
  size_t waitingNotes() const { return notes_.size(); }

 private:
  Routine waitthenKill();
  void DropGone();
  void EndHold(bool kept);

  Ref<GameObject> obj;
  bool needToHold = false;
  double releasedAt_ = 0;
  std::deque<Ref<FallingNote>> notes_;
  Ref<FallingNote> hold_;
};

}  // namespace arrowsong
