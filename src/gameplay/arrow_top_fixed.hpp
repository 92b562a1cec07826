#pragma once
// The receptor of one lane: notes entering its trigger open a hit window of 0.4 s of game time; a
// hold note is snapped onto it and frozen there for its hold length.

#include "platform/core/animator.hpp"
#include "platform/core/object.hpp"
#include "platform/core/physics.hpp"
#include "platform/core/routine.hpp"

namespace arrowsong {

class ArrowTopFixed : public Component {
 public:
  static constexpr double kHitWindowSeconds = 0.4;

  bool collided = false;
  Ref<Animator> animC;
  float holdDur = 0;
  bool isUserHolding = false;
  bool confirmed = false;
  Ref<Animator> animC_juicy;

  void OnTriggerEnter(Collider& other) override;
  void HideObject();
  bool IsObjActive() const;
  void CheckIfNeedToHold();

  bool needsHold() const { return needToHold; }
  GameObject* lastEntered() const { return obj.get(); }

 private:
  Routine waitThenResetCollided();
  Routine waitthenKill();

  Ref<GameObject> obj;
  bool needToHold = false;
};

}  // namespace arrowsong
