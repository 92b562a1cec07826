#pragma once
// The game's own sounds beside the songs: the effects of play and of the menus (hit, miss, the
// count-in's ticks, button and focus sounds, the results jingles) and the menus' looping theme,
// each played by the band's SoundFont through FluidSynth.

#include <string>
#include <vector>

#include "band.hpp"

namespace songgen {

enum class SoundKind { Effect, Music };

struct GameSound {
  std::string file;  // under the asset folder, e.g. "Sounds/Hit.wav"
  SoundKind kind;
  double maxSeconds;  // an effect longer than this is refused
  StereoTrack audio;  // at kSampleRate
};

// Every sound of the set, rendered, trimmed and levelled. Throws std::runtime_error when the
// SoundFont cannot be loaded.
std::vector<GameSound> RenderSoundSet(const std::string& soundFont);

// The names and kinds of the set without rendering it, for the audio check.
std::vector<GameSound> SoundSetFiles();

// An effect must sound at once: its first frame within this much of its start reaches a tenth of
// its peak.
inline constexpr double kMaxEffectOnsetMs = 1.0;
// Milliseconds from the start to the first frame at a tenth of the peak; -1 for silence.
double OnsetMs(const StereoTrack& audio, int rate);

// 16-bit PCM WAV, stereo, and back (sets `rate`; throws std::runtime_error for anything else).
std::vector<unsigned char> WavBytes(const StereoTrack& audio, int rate);
StereoTrack ReadWav(const std::string& path, int& rate);

}  // namespace songgen
