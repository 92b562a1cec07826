/*
 * Each lane's call plays the animator state for that direction through one shared helper, which
 * throws if no animator is set.
 */
#include "gameplay/player2.hpp"

#include <stdexcept>

namespace arrowsong {

void Player2::Sing(const char* state) {
  if (!animC) throw std::logic_error("the opponent has no animation controller to sing with");
  animC->Play(state);
}

void Player2::SingLeft(float) { Sing("LEFT"); }
void Player2::SingDown(float) { Sing("DOWN"); }
void Player2::SingUp(float) { Sing("UP"); }
void Player2::SingRight(float) { Sing("RIGHT"); }

}  // namespace arrowsong
