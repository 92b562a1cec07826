#pragma once
// Turns lane presses (the lane buttons and the four arrow keys) into hits and misses. A press is
// judged at its own time (its event's stamp on the song clock) against the earliest unjudged note
// of its lane whose window holds that time.

#include "platform/core/animator.hpp"
#include "platform/core/object.hpp"

namespace arrowsong {

class ArrowTopFixed;

class ArrowButtonController : public Component {
 public:
  static constexpr float kHitScoreStep = 0.03f;

  Ref<Animator> bfAnimC;

  void ArrowButtonClicked_left();
  void ArrowButtonClicked_right();
  void ArrowButtonClicked_up();
  void ArrowButtonClicked_down();
  void PointerUp_Left();
  void PointerUp_Right();
  void PointerUp_Up();
  void PointerUp_Down();

  // Lane 0 left, 1 down, 2 up, 3 right: the press and release of that lane, at the stamp of the
  // event being handled (the frame's time when there is none).
  void PressLane(int lane);
  void ReleaseLane(int lane);
  // The same at a stamp on the audio device's clock (kNoStamp: this frame).
  void PressLaneAt(int lane, double stamp);
  void ReleaseLaneAt(int lane, double stamp);

  void Update() override;

 private:
  void IncreaseScore();
};

}  // namespace arrowsong
