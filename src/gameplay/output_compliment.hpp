#pragma once
// The judgement pop-up: the template holds the three pictures; each hit shows a clone that removes
// itself once its presentation has run.

#include "platform/core/object.hpp"
#include "platform/core/routine.hpp"
#include "platform/core/sprite.hpp"

namespace arrowsong {

class OutputCompliment : public Component {
 public:
  Sprite good;
  Sprite perfect;
  Sprite bad;
  bool importal = true;

  void HideCompliment();
};

// The pop-up's presentation: shows it for a moment, then hides it.
class ComplimentPresentation : public Component {
 public:
  float displaySeconds = 0.5f;
  void OnEnable() override;

 private:
  Routine ShowThenHide();
};

}  // namespace arrowsong
