#include "synth.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "rng.hpp"

namespace songgen {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;

// A parabola shaped like a sine, for tones where a trace of harmonics does no harm.
double ParabolicSine(double phase) {
  double x = 2.0 * phase - 1.0;
  return -4.0 * x * (1.0 - std::abs(x));
}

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

// Two-pole state-variable filter (Chamberlin form, stable well below a sixth of the rate).
struct Svf {
  double low = 0, band = 0;
  double cutoff = -1, f = 0;
  double Low(double x, double cutoffHz, double q) {
    if (cutoffHz != cutoff) {
      cutoff = cutoffHz;
      f = 2.0 * std::sin(kPi * std::min(cutoffHz, kSampleRate / 6.5) / kSampleRate);
    }
    double high = x - low - band / q;
    band += f * high;
    low += f * band;
    return low;
  }
};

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

struct Buffer {
  std::vector<float> left, right;
  explicit Buffer(std::size_t n) : left(n, 0.0f), right(n, 0.0f) {}
  std::size_t Size() const { return left.size(); }
  void Add(std::size_t i, double v, double pan) {  // pan -1 left .. 1 right
    if (i >= left.size()) return;
    left[i] += static_cast<float>(v * std::sqrt(0.5 * (1.0 - pan)));
    right[i] += static_cast<float>(v * std::sqrt(0.5 * (1.0 + pan)));
  }
};

// ---- Drums: rendered once per song as one-shots, then placed on the grid.

std::vector<float> MakeKick() {
  std::vector<float> s(static_cast<std::size_t>(0.45 * kSampleRate));
  double phase = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    double t = static_cast<double>(i) / kSampleRate;
    double hz = 48.0 + 110.0 * std::exp(-t / 0.035);
    phase += kTwoPi * hz / kSampleRate;
    double body = std::sin(phase) * std::exp(-t / 0.22);
    double click = std::exp(-t / 0.002) * 0.4;
    s[i] = static_cast<float>(std::tanh(1.6 * (body + click)));
  }
  return s;
}

std::vector<float> MakeSnare(Rng& rng) {
  std::vector<float> s(static_cast<std::size_t>(0.3 * kSampleRate));
  Svf hp;
  double phase = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    double t = static_cast<double>(i) / kSampleRate;
    phase += kTwoPi * (185.0 + 40.0 * std::exp(-t / 0.01)) / kSampleRate;
    double tone = std::sin(phase) * std::exp(-t / 0.06) * 0.55;
    double n = rng.Signed();
    double noise = (n - hp.Low(n, 1800.0, 0.7)) * std::exp(-t / 0.065);
    s[i] = static_cast<float>(tone + noise * 0.8);
  }
  return s;
}

std::vector<float> MakeHat(Rng& rng, double decay, double seconds) {
  std::vector<float> s(static_cast<std::size_t>(seconds * kSampleRate));
  Svf lp1, lp2;
  for (std::size_t i = 0; i < s.size(); ++i) {
    double t = static_cast<double>(i) / kSampleRate;
    double n = rng.Signed();
    double high = n - lp1.Low(n, 6500.0, 0.7);
    high -= lp2.Low(high, 6500.0, 0.7);
    s[i] = static_cast<float>(high * std::exp(-t / decay) * std::min(1.0, t / 0.0005));
  }
  return s;
}

void Place(Buffer& out, const std::vector<float>& shot, long long at, double gain, double pan) {
  for (std::size_t i = 0; i < shot.size(); ++i)
    out.Add(static_cast<std::size_t>(at) + i, shot[i] * gain, pan);
}

struct DrumBar {
  std::array<double, 16> kick{}, snare{}, hat{}, open{};
};

DrumBar PatternFor(DrumStyle style) {
  DrumBar b;
  for (int s = 0; s < 16; s += 2) b.hat[s] = (s % 4 == 0) ? 0.9 : 0.6;
  switch (style) {
    case DrumStyle::Backbeat:
      b.kick[0] = 1.0, b.kick[8] = 0.95, b.kick[10] = 0.7;
      b.snare[4] = b.snare[12] = 1.0;
      break;
    case DrumStyle::FourOnFloor:
      b.kick[0] = b.kick[4] = b.kick[8] = b.kick[12] = 1.0;
      b.snare[4] = b.snare[12] = 0.85;
      for (int s = 2; s < 16; s += 4) b.hat[s] = 0, b.open[s] = 0.7;
      break;
    case DrumStyle::HalfTime:
      b.kick[0] = 1.0, b.kick[7] = 0.6, b.kick[10] = 0.85;
      b.snare[8] = 1.0;
      for (int s = 1; s < 16; s += 2) b.hat[s] = 0.35;
      break;
    case DrumStyle::Breakbeat:
      b.kick[0] = 1.0, b.kick[6] = 0.7, b.kick[10] = 0.9;
      b.snare[4] = b.snare[12] = 1.0, b.snare[7] = 0.3, b.snare[15] = 0.35;
      for (int s = 1; s < 16; s += 2) b.hat[s] = 0.4;
      break;
  }
  return b;
}

void RenderDrums(Buffer& out, const Composition& c, const SongRecipe& recipe, Rng& rng) {
  std::vector<float> kick = MakeKick(), snare = MakeSnare(rng);
  std::vector<float> hat = MakeHat(rng, 0.022, 0.12), open = MakeHat(rng, 0.16, 0.5);
  std::vector<float> crash = MakeHat(rng, 0.7, 2.2);
  DrumBar pattern = PatternFor(recipe.style);
  for (int bar = 0; bar < c.totalBars; ++bar) {
    long long base = static_cast<long long>(bar) * kStepsPerBar;
    bool last = bar == c.totalBars - 1;
    bool hatsOnly = bar == 0;
    bool fill = !last && bar >= c.introBars && (bar + 1 - c.introBars) % 8 == 0;
    if ((bar - c.introBars) % 8 == 0 && bar >= c.introBars - 1 && !hatsOnly)
      Place(out, crash, MsToSample(c.StepMs(base)), 0.22, 0.3);
    for (int s = 0; s < 16; ++s) {
      long long at = MsToSample(c.StepMs(base + s));
      double swing = 0.85 + 0.15 * rng.Unit();  // a human hand is never quite even
      if (last) {
        if (s == 0) Place(out, kick, at, 0.9, 0.0);
        continue;
      }
      if (pattern.hat[s] > 0) Place(out, hat, at, 0.26 * pattern.hat[s] * swing, 0.35);
      if (pattern.open[s] > 0) Place(out, open, at, 0.14 * pattern.open[s] * swing, 0.35);
      if (hatsOnly) continue;
      if (pattern.kick[s] > 0) Place(out, kick, at, 0.85 * pattern.kick[s], 0.0);
      bool fillHit = fill && s >= 12;
      if (fillHit)
        Place(out, snare, at, 0.25 + 0.1 * (s - 12), 0.05 * (s - 13));
      else if (pattern.snare[s] > 0)
        Place(out, snare, at, 0.5 * pattern.snare[s] * swing, -0.05);
    }
  }
}

// ---- Bass, pads and a plucked arpeggio over the chords.

int NearestVoicing(int pitchClass, int centre) {
  int best = pitchClass;
  for (int m = pitchClass - 120; m <= pitchClass + 120; m += 12)
    if (std::abs(m - centre) < std::abs(best - centre)) best = m;
  return best;
}

struct SynthNote {
  long long start, length;  // samples
  double hz;
};

void RenderBass(Buffer& out, const Composition& c, const SongRecipe& recipe) {
  static constexpr int kSteps[][6] = {
      {0, 3, 6, 8, 11, 14}, {0, 2, 6, 8, 10, 14}, {0, 3, 7, 10, 12, 14}, {0, 4, 6, 10, 12, 15}};
  const int* steps = kSteps[static_cast<int>(recipe.style)];
  std::vector<SynthNote> notes;
  for (int bar = 1; bar < c.totalBars; ++bar) {
    int root = NearestVoicing(c.keyRoot + c.barChords[bar][0], 38);
    bool last = bar == c.totalBars - 1;
    for (int i = 0; i < (last ? 1 : 6); ++i) {
      long long base = static_cast<long long>(bar) * kStepsPerBar;
      long long from = MsToSample(c.StepMs(base + steps[i]));
      long long to = last ? from + 2 * kSampleRate
                          : MsToSample(c.StepMs(base + (i + 1 < 6 ? steps[i + 1] : 16))) - 400;
      int pitch = root + ((i == 2 || i == 5) && !last ? 12 : 0);
      notes.push_back({from, to - from, MidiToHz(pitch)});
    }
  }
  Svf filter;
  for (const SynthNote& n : notes) {
    double phase = 0, sub = 0, dt = n.hz / kSampleRate;
    double decay = 1.0;
    const double decayStep = std::exp(-1.0 / (0.08 * kSampleRate));
    for (long long i = 0; i < n.length + 1200; ++i) {
      double t = static_cast<double>(i) / kSampleRate;
      double amp = std::min(1.0, t / 0.003) * (0.7 + 0.3 * decay);
      decay *= decayStep;
      if (i >= n.length) amp *= 1.0 - static_cast<double>(i - n.length) / 1200.0;
      double saw = 2.0 * phase - 1.0 - PolyBlep(phase, dt);
      double tBlock = static_cast<double>(i / 32 * 32) / kSampleRate;
      double v = filter.Low(saw, 220.0 + 1400.0 * std::exp(-tBlock / 0.06), 1.2) * 0.7 +
                 ParabolicSine(sub) * 0.6;
      out.Add(static_cast<std::size_t>(n.start + i), v * amp * 0.42, 0.0);
      phase += dt;
      if (phase >= 1.0) phase -= 1.0;
      sub += dt;
      if (sub >= 1.0) sub -= 1.0;
    }
  }
}

void RenderPadAndArp(Buffer& out, const Composition& c, Rng& rng) {
  const long long tailSamples = MsToSample(c.lengthMs);
  // Pads: each chord tone voice-led into the octave around the player's lower notes.
  for (int voice = 0; voice < 3; ++voice) {
    double pan = voice == 0 ? -0.55 : voice == 1 ? 0.0 : 0.55;
    Svf filter;
    std::array<double, 2> phase{rng.Unit(), rng.Unit()};
    for (int bar = 0; bar < c.totalBars; ++bar) {
      long long from = MsToSample(c.StepMs(static_cast<long long>(bar) * kStepsPerBar));
      long long to = bar + 1 == c.totalBars
                         ? tailSamples
                         : MsToSample(c.StepMs(static_cast<long long>(bar + 1) * kStepsPerBar));
      double hz = MidiToHz(NearestVoicing(c.keyRoot + c.barChords[bar][voice], 62 + voice * 2));
      for (long long i = from; i < to; ++i) {
        double t = static_cast<double>(i - from) / kSampleRate;
        double swell = std::min(1.0, t / 0.06);
        double fade = bar + 1 == c.totalBars ? std::exp(-t / 0.9) : 1.0;
        double v = 0;
        for (int k = 0; k < 2; ++k) {
          double dt = hz * (k == 0 ? 1.0035 : 0.9965) / kSampleRate;
          v += 2.0 * phase[k] - 1.0 - PolyBlep(phase[k], dt);
          phase[k] += dt;
          if (phase[k] >= 1.0) phase[k] -= 1.0;
        }
        // The filter sweeps slowly; a new cutoff every 64 samples is plenty.
        long long block = i / 64 * 64;
        double lfo = 0.5 + 0.5 * std::sin(kTwoPi * 0.13 * static_cast<double>(block) / kSampleRate);
        v = filter.Low(v, 900.0 + 700.0 * lfo, 0.8);
        out.Add(static_cast<std::size_t>(i), v * 0.055 * (0.6 + 0.4 * swell) * fade, pan);
      }
    }
  }
  // Arpeggio: chord tones on the eighths, an octave over the pad, plucked.
  int order = rng.Range(0, 2);
  for (int bar = 1; bar + 1 < c.totalBars; ++bar) {
    for (int e = 0; e < 8; ++e) {
      static constexpr int kOrders[3][8] = {
          {0, 1, 2, 1, 0, 1, 2, 1}, {0, 2, 1, 2, 0, 2, 1, 2}, {2, 1, 0, 1, 2, 0, 1, 0}};
      int tone = c.barChords[bar][kOrders[order][e]];
      double hz = MidiToHz(NearestVoicing(c.keyRoot + tone, 74));
      long long from = MsToSample(c.StepMs(static_cast<long long>(bar) * kStepsPerBar + e * 2));
      double phase = 0, dt = hz / kSampleRate;
      double accent = e % 2 == 0 ? 1.0 : 0.7;
      double decay = 1.0;
      const double decayStep = std::exp(-1.0 / (0.09 * kSampleRate));
      for (long long i = 0; i < kSampleRate / 3; ++i) {
        double t = static_cast<double>(i) / kSampleRate;
        double tri = 1.0 - 4.0 * std::abs(phase - 0.5);
        double octave = phase < 0.5 ? 2.0 * phase : 2.0 * phase - 1.0;
        double v = (tri + 0.3 * ParabolicSine(octave)) * decay;
        decay *= decayStep;
        out.Add(static_cast<std::size_t>(from + i), v * 0.07 * accent * std::min(1.0, t / 0.002),
                -0.35);
        phase += dt;
        if (phase >= 1.0) phase -= 1.0;
      }
    }
  }
}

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
};
constexpr Voice kOpponentVoice{0.93, 5.1, 0.32, 0.02, false, 1700.0, 0.8};
constexpr Voice kPlayerVoice{1.16, 5.8, 0.24, 0.05, true, 3800.0, 1.0};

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

void SingNote(std::vector<float>& out, const VocalNote& n, const VocalNote* before, Rng& rng) {
  const Voice& voice = n.singer == Singer::Player ? kPlayerVoice : kOpponentVoice;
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
    double midi = n.midi + (fromMidi - n.midi) * std::exp(-t / 0.018) +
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

std::vector<float> RenderInstrumental(const Composition& c, const SongRecipe& recipe) {
  Rng rng(recipe.seed ^ 0xD1B54A32D192ED03ull);
  Buffer buf(static_cast<std::size_t>(MsToSample(c.lengthMs)));
  RenderDrums(buf, c, recipe, rng);
  RenderBass(buf, c, recipe);
  RenderPadAndArp(buf, c, rng);
  std::vector<float> interleaved(buf.Size() * 2);
  for (std::size_t i = 0; i < buf.Size(); ++i) {
    interleaved[2 * i] = static_cast<float>(std::tanh(buf.left[i] * 1.1));
    interleaved[2 * i + 1] = static_cast<float>(std::tanh(buf.right[i] * 1.1));
  }
  Normalise(interleaved, 0.89);
  return interleaved;
}

std::vector<float> RenderVocals(const Composition& c, const SongRecipe& recipe) {
  Rng rng(recipe.seed ^ 0x8CB92BA72F3D8DD7ull);
  std::vector<float> out(static_cast<std::size_t>(MsToSample(c.lengthMs)), 0.0f);
  for (std::size_t i = 0; i < c.notes.size(); ++i)
    SingNote(out, c.notes[i], i > 0 ? &c.notes[i - 1] : nullptr, rng);
  Normalise(out, 0.85);
  return out;
}

}  // namespace songgen
