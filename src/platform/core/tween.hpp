#pragma once
// Tweening: turns an object to given euler angles over a duration, in game time.
//
//   Tween::RotateTo(arrow->gameObject(), {0, 0, 45}, 0.3f);
//
// Each axis takes the shortest way to its target (never more than half a turn). A new turn of
// the same object replaces the one running: it starts from where the object is now.

#include "platform/core/math.hpp"
#include "platform/core/object.hpp"

namespace arrowsong {

enum class Ease { Linear, OutQuad, InOutQuad };

// Progress 0..1 of an ease at time fraction t (clamped to 0..1).
float Evaluate(Ease ease, float t);

// The signed turn, in degrees, from `from` to `to` the shortest way: in (-180, 180].
float ShortestTurn(float from, float to);

// The component that carries a running turn; it lives on the turned object and goes with it.
class RotationTween : public Component {
 public:
  Vec3 from, to;  // `to` is `from` plus the shortest turn
  Vec3 target;    // the angles asked for, set exactly at the end
  float duration = 0;
  float elapsed = 0;
  Ease ease = Ease::OutQuad;
  bool running = false;

  void Update() override;
};

class Tween {
 public:
  static constexpr Ease kDefaultEase = Ease::OutQuad;
  // A duration of 0 or less turns the object at once.
  static RotationTween* RotateTo(GameObject* target, Vec3 eulerAngles, float duration,
                                 Ease ease = kDefaultEase);
};

}  // namespace arrowsong
