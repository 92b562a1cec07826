#pragma once
// The two singers: our own voice synth, a glottal source through vowel formants.

#include <vector>

#include "composer.hpp"
#include "recipe.hpp"

namespace songgen {

inline constexpr int kSampleRate = 48000;

// Mono, exactly composition.lengthMs long; silent wherever nobody sings. Peaks at 0.85.
std::vector<float> RenderVocals(const Composition& c, const SongRecipe& recipe);

inline long long MsToSample(long long ms) { return ms * kSampleRate / 1000; }

}  // namespace songgen
