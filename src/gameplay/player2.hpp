#pragma once
// The opponent: sings in a lane when its chart cue falls due.

#include "platform/core/animator.hpp"
#include "platform/core/object.hpp"

namespace arrowsong {

class Player2 : public Component {
 public:
  Ref<Animator> animC;

  // `duration` has no effect; the clip decides how long a sing lasts.
  void SingLeft(float duration);
  void SingDown(float duration);
  void SingUp(float duration);
  void SingRight(float duration);

 private:
  void Sing(const char* state);
};

}  // namespace arrowsong
