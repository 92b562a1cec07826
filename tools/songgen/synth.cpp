#include "synth.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "filters.hpp"
#include "rng.hpp"

namespace songgen {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;

double MidiToHz(double midi) { return 440.0 * std::pow(2.0, (midi - 69.0) / 12.0); }

// Band-limited step residual, so saws and pulses do not alias into hiss.
double PolyBlep(double t, double dt) {
  if (t < dt) {
    double x = t / dt;
    return x + x - x * x - 1.0;
  }
  if (t > 1.0 - dt) {
    double x = (t - 1.0) / dt;
    return x * x + x + x + 1.0;
  }
  return 0.0;
}

// RBJ band-pass with 0 dB peak, for the vocal formants.
struct BandPass {
  double b0 = 0, b2 = 0, a1 = 0, a2 = 0;
  double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  void Set(double hz, double bandwidthHz) {
    double w = kTwoPi * hz / kSampleRate;
    double q = hz / bandwidthHz;
    double alpha = std::sin(w) / (2.0 * q);
    double a0 = 1.0 + alpha;
    b0 = alpha / a0;
    b2 = -alpha / a0;
    a1 = -2.0 * std::cos(w) / a0;
    a2 = (1.0 - alpha) / a0;
  }
  double Run(double x) {
    double y = b0 * x + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
  }
};

void Normalise(std::vector<float>& samples, double peakWanted) {
  double peak = 0;
  for (float s : samples) peak = std::max(peak, static_cast<double>(std::abs(s)));
  if (peak <= 0) return;
  float gain = static_cast<float>(peakWanted / peak);
  for (float& s : samples) s *= gain;
}

// ---- The singers: a glottal source through three vowel formants.

struct Vowel {
  double f1, f2, f3;
};
constexpr Vowel kVowels[5] = {
    {730, 1090, 2440}, {530, 1840, 2480}, {300, 2200, 3000}, {570, 840, 2410}, {440, 1020, 2240}};

struct Voice {
  double formantScale;
  double vibratoHz, vibratoDepth;  // depth in semitones
  double breath;                   // aspiration noise level
  bool glottal;                    // smooth glottal pulse, else a brassier sawtooth
  double consonantHz;
  double gain;
  int octaves = 0;  // sung this many octaves from the written line; the charts do not move
};
// Each week's opponent has a voice of their own; the player's is always the same.
constexpr Voice kOpponentVoices[kWeekCount] = {
    {0.93, 5.1, 0.32, 0.02, false, 1700.0, 0.8},      // warm, a steady vibrato
    {1.04, 4.6, 0.14, 0.07, true, 2600.0, 0.9},       // airy and plain
    {0.86, 5.6, 0.42, 0.03, false, 1400.0, 0.8, -1},  // deep and dark, a wide vibrato
    {1.09, 6.6, 0.45, 0.02, false, 2300.0, 0.8},      // nasal, a quick tremble
    {0.97, 5.0, 0.04, 0.01, false, 3000.0, 0.8},      // level, almost machine-like
    {0.89, 5.4, 0.30, 0.09, false, 1900.0, 0.85},     // rough and breathy
};
constexpr Voice kPlayerVoice{1.16, 5.8, 0.24, 0.05, true, 3800.0, 1.0};

// How each week records its singers, both of them: the stage's microphone and desk. 0 Hz leaves a
// filter out.
struct VocalChain {
  double highPassHz, lowPassHz;
  double peakHz, peakDb, peakQ;  // one bell, for the week's character
  double shelfHz, shelfDb;       // high shelf, for air or for a dull room
  double drive;                  // tanh saturation, 0 for clean
};
constexpr VocalChain kVocalChains[kWeekCount] = {
    {120, 0, 250, 2, 0.8, 7000, 3, 0},       // an open microphone, a little air on top
    {450, 4200, 2000, 7, 0.9, 0, 0, 0.5},    // a radio voice, thin and forward
    {70, 4500, 220, 6, 0.7, 0, 0, 0},        // a dark, smoky club, no top at all
    {550, 3800, 1300, 9, 1.4, 0, 0, 1.2},    // a barker's megaphone
    {180, 0, 0, 0, 1, 4000, 9, 0},           // glassy and airy
    {140, 0, 3000, 6.5, 0.8, 6000, 3, 1.5},  // gritty and in your face
};

void ApplyChain(std::vector<float>& samples, const VocalChain& chain) {
  std::vector<Biquad> stages;
  if (chain.highPassHz > 0) {
    stages.emplace_back().HighPass(chain.highPassHz, 0.707, kSampleRate);
  }
  // A fourth-order low-pass: the top falls away steeply, the presence under it stays.
  if (chain.lowPassHz > 0) {
    stages.emplace_back().LowPass(chain.lowPassHz, 0.541, kSampleRate);
    stages.emplace_back().LowPass(chain.lowPassHz, 1.307, kSampleRate);
  }
  if (chain.peakDb != 0)
    stages.emplace_back().Peak(chain.peakHz, chain.peakDb, chain.peakQ, kSampleRate);
  if (chain.shelfDb != 0)
    stages.emplace_back().HighShelf(chain.shelfHz, chain.shelfDb, kSampleRate);
  // Saturation first, on the formants' own band, so that its harmonics stay few and the filters
  // after it shape them.
  if (chain.drive > 0) Normalise(samples, 1.0);
  const double k = chain.drive > 0 ? 1.0 + 3.0 * chain.drive : 0.0;
  for (float& x : samples) {
    double y = x;
    if (k > 0) y = std::tanh(k * y) / std::tanh(k);
    for (Biquad& b : stages) y = b.Run(y);
    x = static_cast<float>(y);
  }
}

// Derivative of a Rosenberg glottal pulse, peak 1, with its closure step band-limited.
double GlottalSource(double p, double dt) {
  constexpr double tp = 0.42, tn = 0.16;
  double v = 0;
  if (p < tp)
    v = (tn / tp) * std::sin(kPi * p / tp);
  else if (p < tp + tn)
    v = -std::sin(kPi * (p - tp) / (2 * tn));
  double r = p - (tp + tn);
  if (r < 0) r += 1.0;
  return v + 0.5 * PolyBlep(r, dt);
}

void SingNote(std::vector<float>& out, const VocalNote& n, const VocalNote* before,
              const Voice& opponent, Rng& rng) {
  const Voice& voice = n.singer == Singer::Player ? kPlayerVoice : opponent;
  long long start = MsToSample(n.onsetMs);
  long long length = MsToSample(n.sungMs);
  // Slight portamento when the singer comes straight from the previous note.
  bool glide =
      before && before->singer == n.singer && n.onsetMs - (before->onsetMs + before->sungMs) < 90;
  double fromMidi = glide ? before->midi : n.midi;
  const Vowel& prevVowel = kVowels[before ? before->vowel : n.vowel];
  const Vowel& vowel = kVowels[n.vowel];
  std::array<BandPass, 3> formants;
  BandPass consonant;
  consonant.Set(voice.consonantHz, voice.consonantHz * 0.6);
  double phase = rng.Unit() * 0.2;
  double drift = 0, driftTarget = 0;
  double vibratoPhase = rng.Unit() * kTwoPi;
  constexpr long long kAttack = kSampleRate * 5 / 1000;
  constexpr long long kRelease = kSampleRate * 22 / 1000;
  for (long long i = 0; i < length; ++i) {
    double t = static_cast<double>(i) / kSampleRate;
    if (i % 32 == 0) {
      double morph = std::min(1.0, t / 0.07);
      double s = voice.formantScale;
      formants[0].Set(s * (prevVowel.f1 + (vowel.f1 - prevVowel.f1) * morph), 90);
      formants[1].Set(s * (prevVowel.f2 + (vowel.f2 - prevVowel.f2) * morph), 120);
      formants[2].Set(s * (prevVowel.f3 + (vowel.f3 - prevVowel.f3) * morph), 170);
      if (i % 2400 == 0) driftTarget = rng.Signed() * 0.06;
    }
    drift += (driftTarget - drift) * 0.0005;
    double vibratoAmount = std::clamp((t - 0.15) / 0.25, 0.0, 1.0) * voice.vibratoDepth;
    vibratoPhase += kTwoPi * voice.vibratoHz / kSampleRate;
    double midi = n.midi + 12 * voice.octaves + (fromMidi - n.midi) * std::exp(-t / 0.018) +
                  vibratoAmount * std::sin(vibratoPhase) + drift;
    double dt = MidiToHz(midi) / kSampleRate;
    double src =
        voice.glottal ? GlottalSource(phase, dt) : 0.6 * (2.0 * phase - 1.0 - PolyBlep(phase, dt));
    phase += dt;
    if (phase >= 1.0) phase -= 1.0;
    double noise = rng.Signed();
    src += noise * voice.breath;
    double v = formants[0].Run(src) + 0.6 * formants[1].Run(src) + 0.28 * formants[2].Run(src);
    // A short consonant at the onset makes each syllable start cleanly.
    double cons = consonant.Run(noise) * std::exp(-t / 0.008) * 0.7;
    double env = 1.0;
    if (i < kAttack) env = 0.5 - 0.5 * std::cos(kPi * static_cast<double>(i) / kAttack);
    if (i > length - kRelease)
      env *= 0.5 - 0.5 * std::cos(kPi * static_cast<double>(length - i) / kRelease);
    double swell = 0.85 + 0.15 * std::min(1.0, t / 0.2);
    std::size_t at = static_cast<std::size_t>(start + i);
    if (at < out.size()) out[at] += static_cast<float>((v * swell + cons) * env * voice.gain);
  }
}

}  // namespace

std::vector<float> RenderVocals(const Composition& c, const SongRecipe& recipe) {
  Rng rng(recipe.seed ^ 0x8CB92BA72F3D8DD7ull);
  std::vector<float> out(static_cast<std::size_t>(MsToSample(c.lengthMs)), 0.0f);
  for (std::size_t i = 0; i < c.notes.size(); ++i)
    SingNote(out, c.notes[i], i > 0 ? &c.notes[i - 1] : nullptr,
             kOpponentVoices[recipe.week % kWeekCount], rng);
  ApplyChain(out, kVocalChains[recipe.week % kWeekCount]);
  Normalise(out, 0.85);
  return out;
}

}  // namespace songgen
