/*
 * Plays the lane's sing clip on the animator, throwing when that is missing or the lane lies
 * outside 0 to 3.
 */
#include "gameplay/player2.hpp"

#include <array>
#include <stdexcept>

namespace arrowsong {

void Player2::Sing(int lane) {
  static constexpr std::array<const char*, 4> kStates = {"LEFT", "DOWN", "UP", "RIGHT"};
  if (!animC) throw std::logic_error("the opponent has no animation controller to sing with");
  animC->Play(kStates.at(static_cast<size_t>(lane)));
}

}  // namespace arrowsong
