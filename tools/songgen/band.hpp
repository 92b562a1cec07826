#pragma once
// The band: parts composed here over the song's chords and sections, played by a General MIDI
// SoundFont through FluidSynth, offline and on one thread, so the same recipe always gives the same
// samples.

#include <string>
#include <vector>

#include "composer.hpp"
#include "recipe.hpp"

namespace songgen {

// Interleaved stereo at kSampleRate, exactly composition.lengthMs long. Throws std::runtime_error
// when the SoundFont cannot be loaded.
std::vector<float> RenderBand(const Composition& c, const SongRecipe& recipe,
                              const std::string& soundFont);

// FluidSynth logs to the console by default; songgen reports its own errors. Call once, early.
void QuietenSynthLog();

}  // namespace songgen
