#pragma once
// One falling note: moves down at a fixed real-time speed every physics step and is removed below
// the screen; a hold note is frozen on its receptor and removed after its hold length.

#include "platform/core/object.hpp"
#include "platform/core/routine.hpp"

namespace arrowsong {

class Arrow : public Component {
 public:
  // World units per second of real time.
  static constexpr float kFallSpeed = 700;

  float holdDuration = 0;  // seconds; 0 for a tap note
  bool frozen = false;

  // For the run report: the lane, and the real time at which this note's chart time falls (negative
  // for a note not made from a chart entry).
  int lane = -1;
  double chartRealTime = -1;

  void FixedUpdate() override;
  void OnDisable() override;
  void OnDestroy() override;

  void MoveUp();
  void MoveDown();
  void CheckPos();
  void Freeze();

  // Called by a receptor when this note enters it, before the note is snapped or falls on.
  void NoteEntered(float receptorY);

 private:
  Routine waitthenKill();
  void TrackCrossing();
  void ReportTiming(double crossingRealTime);
  double StepEndTime() const;

  long stepFrame_ = -1;
  int stepInFrame_ = 0;
  bool timed_ = false;
  double predictedCrossing_ = -1;
};

}  // namespace arrowsong
