#pragma once
// A lane object struck by pressing on it: a tagged note inside its trigger is destroyed on a press.
// It keeps no score.

#include "platform/core/animator.hpp"
#include "platform/core/object.hpp"
#include "platform/core/physics.hpp"
#include "platform/core/routine.hpp"

namespace arrowsong {

class ButtomArrows : public Component {
 public:
  static constexpr const char* kNoteTag = "arrowTop";

  Ref<Animator> animC;

  void OnTriggerEnter(Collider& other) override;
  void OnTriggerExit(Collider& other) override;
  void OnPointerDown() override;
  bool hasNote() const { return collidedwithArrow; }

 private:
  Routine waitThenResotreAnimtion();

  bool collidedwithArrow = false;
  Ref<GameObject> tempArrow;
};

}  // namespace arrowsong
