#pragma once
// Rendering a composition to sound: the band (drums, bass, chords) and the two singers.

#include <vector>

#include "composer.hpp"
#include "recipe.hpp"

namespace songgen {

inline constexpr int kSampleRate = 48000;

// Interleaved stereo, exactly composition.lengthMs long.
std::vector<float> RenderInstrumental(const Composition& c, const SongRecipe& recipe);
// Mono, the same length as the instrumental; silent wherever nobody sings.
std::vector<float> RenderVocals(const Composition& c, const SongRecipe& recipe);

inline long long MsToSample(long long ms) { return ms * kSampleRate / 1000; }

}  // namespace songgen
