#pragma once
// One falling note. It is drawn where its time puts it: its distance above its receptor is (its
// chart time - the song clock) x the fall speed, so it crosses the receptor at its time whatever
// the frame rate. A missed note falls on and is removed below the screen; a struck hold note is
// frozen on its receptor for its hold length.

#include "platform/core/object.hpp"
#include "platform/core/routine.hpp"

namespace arrowsong {

class SongClock;

class FallingNote : public Component {
 public:
  // World units per second at the reference layout and a scroll speed of 1.
  static constexpr float kFallSpeed = 700;

  float holdDuration = 0;  // seconds; 0 for a tap note
  bool frozen = false;

  // Set by the scheduler when the note is made: its lane, its time on the song clock, how fast it
  // falls in world units a second and the height at which it crosses its receptor.
  int lane = -1;
  double chartTime = 0;
  float fallSpeed = kFallSpeed;
  float receptorY = 0;
  // The song clock it falls by, and the height below which it is gone.
  Ref<const SongClock> clock;
  Ref<GameObject> removeBelow;
  // Struck, or passed its window unstruck: a judged note is never judged again.
  bool judged = false;

  void Update() override;

  // Puts the note where the song clock says (falling towards its receptor).
  void FollowSongClock();
  // Gone once it has fallen past the removal point.
  void RemoveWhenBelow();
  void Freeze();
  double holdEnd() const { return chartTime + holdDuration; }

 private:
  Routine waitthenKill();
  float PlacedY() const;
};

}  // namespace arrowsong
