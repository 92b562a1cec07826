#pragma once
// The band: parts composed here over the song's chords and sections, played by a General MIDI
// SoundFont through FluidSynth, offline and on one thread, so the same recipe always gives the same
// samples.

#include <cstddef>
#include <string>
#include <vector>

#include "composer.hpp"
#include "recipe.hpp"

namespace songgen {

// One MIDI message at a sample of the output.
struct MidiEvent {
  long long sample;
  int order;  // note-offs before controllers before note-ons at the same sample
  int status, data1, data2;
  int channel;
};
// The General MIDI percussion channel: its programs come from the drum bank.
inline constexpr int kDrumChannel = 9;

struct StereoTrack {
  std::vector<float> left, right;
};

// Plays `events` (in order) through the SoundFont at kSampleRate with the band's reverb, offline
// and on one thread: exactly `frames` long. Throws std::runtime_error when the SoundFont cannot be
// loaded.
StereoTrack RenderEvents(const std::vector<MidiEvent>& events, std::size_t frames,
                         const std::string& soundFont);

// Interleaved stereo at kSampleRate, exactly composition.lengthMs long. Throws std::runtime_error
// when the SoundFont cannot be loaded.
std::vector<float> RenderBand(const Composition& c, const SongRecipe& recipe,
                              const std::string& soundFont);

// How far the band's choruses sit under the sung notes (RMS) in the week's mix.
double BandUnderVoicesDb(int week);

// Call once, on the main thread before any song renders: silences FluidSynth's console log
// (songgen reports its own errors) and builds the library's shared tables.
void PrepareSynth();

}  // namespace songgen
