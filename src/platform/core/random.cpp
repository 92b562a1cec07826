#include "platform/core/random.hpp"

#include <random>

namespace arrowsong {
namespace {

std::mt19937_64& Engine() {
  static std::mt19937_64 engine(0x5eed);
  return engine;
}

}  // namespace

void Random::InitState(uint64_t seed) { Engine().seed(seed); }

int Random::RangeInclusive(int min, int max) {
  if (max < min) return min;
  // Our own reduction, so a seed gives the same numbers with any standard library.
  const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(max) - min) + 1;
  const uint64_t limit = UINT64_MAX - UINT64_MAX % span;
  uint64_t r;
  do r = Engine()();
  while (r >= limit);
  return static_cast<int>(min + static_cast<int64_t>(r % span));
}

float Random::value() { return static_cast<float>((Engine()() >> 40) * (1.0 / (1ull << 24))); }

float Random::Range(float min, float max) { return min + (max - min) * value(); }

}  // namespace arrowsong
