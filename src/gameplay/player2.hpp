#pragma once
// The opponent: sings in a lane when its chart cue falls due.

#include "platform/core/animator.hpp"
#include "platform/core/object.hpp"

namespace arrowsong {

class Player2 : public Component {
 public:
  Ref<Animator> animC;

  // Sings in lane 0 left, 1 down, 2 up or 3 right; the clip decides how long a sing lasts.
  void Sing(int lane);
};

}  // namespace arrowsong
