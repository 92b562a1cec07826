/*
 * Synthesises the menu click and music as mono clips, from sine tones under an exponential decay.
 * Each clip is built on the first request, kept in a function-level static and shared by later
 * callers.
 */
#include "menus/menu_sounds.hpp"

#include <cmath>
#include <numbers>
#include <vector>

namespace arrowsong {
namespace {

constexpr int kRate = 22050;

float Tone(double hz, double t) {
  return static_cast<float>(std::sin(2 * std::numbers::pi * hz * t));
}

}  // namespace

std::shared_ptr<const AudioClip> MenuClickClip() {
  static const std::shared_ptr<const AudioClip> clip = [] {
    constexpr double kLength = 0.06;
    std::vector<float> s(static_cast<size_t>(kLength * kRate));
    for (size_t i = 0; i < s.size(); ++i) {
      const double t = static_cast<double>(i) / kRate;
      // By the end of the 0.06 seconds the decay is down to exp(-4.8), under one percent, so the
      // click does not end abruptly.
      s[i] = 0.5f * Tone(1800, t) * static_cast<float>(std::exp(-t * 80));
    }
    return AudioClip::FromSamples("menu click", kRate, 1, std::move(s));
  }();
  return clip;
}

std::shared_ptr<const AudioClip> MenuMusicClip() {
  static const std::shared_ptr<const AudioClip> clip = [] {
    // Eight bars of a soft arpeggio over A minor, F, C and G, two bars each.
    constexpr double kBeat = 0.25;
    constexpr int kBeats = 64;
    static constexpr double kChords[4][4] = {{220.0, 261.6, 329.6, 440.0},
                                             {174.6, 220.0, 261.6, 349.2},
                                             {130.8, 164.8, 196.0, 261.6},
                                             {196.0, 246.9, 293.7, 392.0}};
    // A beat of 5512.5 samples is cut to 5512. The buffer is sized from the cut value, so the
    // beats fill it exactly.
    const size_t beatSamples = static_cast<size_t>(kBeat * kRate);
    std::vector<float> s(beatSamples * kBeats);
    for (int b = 0; b < kBeats; ++b) {
      // The chord changes every 16 beats and the note every beat: b = 21 gives chord 1, note 1,
      // which is 220.0 Hz.
      const double hz = kChords[(b / 16) % 4][b % 4];
      for (size_t i = 0; i < beatSamples; ++i) {
        const double t = static_cast<double>(i) / kRate;
        s[b * beatSamples + i] = 0.18f * Tone(hz, t) * static_cast<float>(std::exp(-t * 6));
      }
    }
    return AudioClip::FromSamples("menu music", kRate, 1, std::move(s));
  }();
  return clip;
}

}  // namespace arrowsong
