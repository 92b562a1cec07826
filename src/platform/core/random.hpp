#pragma once
// Seedable uniform random numbers, one stream for the whole game.

#include <cstdint>

namespace arrowsong {

class Random {
 public:
  static void InitState(uint64_t seed);
  // A whole number from min to max, both included.
  static int RangeInclusive(int min, int max);
  // A real number from min to max.
  static float Range(float min, float max);
  static float value();  // 0..1
};

}  // namespace arrowsong
