#pragma once
// Animates an object while the pointer is held on it (bool "IsPressed").

#include "platform/core/animator.hpp"
#include "platform/core/object.hpp"

namespace arrowsong {

class ArrowController : public Component {
 public:
  void Start() override { animC = Ref<Animator>(GetComponent<Animator>()); }
  void OnPointerDown() override {
    if (animC) animC->SetBool("IsPressed", true);
  }
  void OnPointerUp() override {
    if (animC) animC->SetBool("IsPressed", false);
  }

 private:
  Ref<Animator> animC;
};

}  // namespace arrowsong
