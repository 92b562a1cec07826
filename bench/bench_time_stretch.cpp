// A song at a rate: what the pitch-kept stretch costs, and whether a pure tone keeps its pitch.
//
// BM_SongAtRate mixes a song's two tracks (instrumental and vocals, stereo, 48 kHz, played at the
// rate) in the audio callback's 512-frame buffers; its counter `corePercent` is the share of one
// core that one second heard costs (1.0x is the stretch bypassed). The budget is 15 % at 1.0x to
// 2.0x. BM_ToneAtRate plays a 440 Hz sine through the same stretch at every step from 0.5x to 2.0x
// and measures the heard frequency from its zero crossings; `errorHz` must stay within 1 Hz, and
// the benchmark reports an error when it does not.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "platform/media/audio_clip.hpp"
#include "platform/media/mixer.hpp"

namespace {

using arrowsong::AudioClip;
using arrowsong::Mixer;

constexpr int kOut = Mixer::kDefaultRate;
constexpr int kBuffer = 512;
constexpr double kToneHz = 440;

// A minute of something like music: a chord whose notes swell and fade, and a noisy beat.
std::shared_ptr<const AudioClip> SongTrack(uint32_t seed) {
  const int frames = 60 * kOut;
  std::vector<float> s(2 * static_cast<size_t>(frames));
  uint32_t x = seed;
  for (int i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / kOut;
    double v = 0;
    for (int h = 1; h <= 5; ++h)
      v += 0.08 / h * std::sin(2 * std::numbers::pi * 110 * h * t) * (0.6 + 0.4 * std::sin(t * h));
    x = x * 1664525u + 1013904223u;
    v += 0.05 * (static_cast<double>(x >> 8) / (1 << 24) - 0.5) * std::exp(-std::fmod(t, 0.5) * 30);
    s[2 * i] = static_cast<float>(v);
    s[2 * i + 1] = static_cast<float>(0.9 * v);
  }
  return AudioClip::FromSamples("song", kOut, 2, std::move(s));
}

void BM_SongAtRate(benchmark::State& state) {
  const double rate = static_cast<double>(state.range(0)) / 100;
  static const auto inst = SongTrack(1), voices = SongTrack(2);
  Mixer mixer(kOut);
  mixer.Play(inst, 0.8f, true, 1, false, rate);
  mixer.Play(voices, 0.8f, true, 1, false, rate);
  std::vector<float> out(2 * kBuffer);
  for (auto _ : state) {
    mixer.Render(out.data(), kBuffer);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  // Seconds of CPU per second heard, as a percentage of one core.
  state.counters["corePercent"] = benchmark::Counter(
      static_cast<double>(kBuffer) / kOut / 100,
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.SetLabel(std::to_string(rate).substr(0, 4) + "x, two stereo tracks");
}

// The frequency heard from the upward zero crossings of `x` from `from` on.
double FrequencyOf(const std::vector<float>& x, size_t from) {
  double first = -1, last = -1;
  long crossings = 0;
  for (size_t i = from; i + 1 < x.size(); ++i)
    if (x[i] <= 0 && x[i + 1] > 0) {
      const double at = static_cast<double>(i) + x[i] / (x[i] - x[i + 1]);
      if (first < 0) first = at;
      last = at;
      ++crossings;
    }
  return crossings > 1 ? (crossings - 1) / ((last - first) / kOut) : 0;
}

void BM_ToneAtRate(benchmark::State& state) {
  const double rate = static_cast<double>(state.range(0)) / 100;
  std::vector<float> tone(4 * static_cast<size_t>(kOut));
  for (size_t i = 0; i < tone.size(); ++i)
    tone[i] = 0.5f * static_cast<float>(std::sin(2 * std::numbers::pi * kToneHz * i / kOut));
  const auto clip = AudioClip::FromSamples("tone", kOut, 1, std::move(tone));
  double error = 0;
  for (auto _ : state) {
    Mixer mixer(kOut);
    mixer.Play(clip, 1.0f, true, 1, false, rate);
    // Three seconds heard; the first half second (the stretcher settling) is left out.
    std::vector<float> buffer(2 * kBuffer), left;
    while (left.size() < 3u * kOut) {
      mixer.Render(buffer.data(), kBuffer);
      for (int i = 0; i < kBuffer; ++i) left.push_back(buffer[2 * i]);
    }
    error = FrequencyOf(left, kOut / 2) - kToneHz;
  }
  state.counters["errorHz"] = error;
  state.SetLabel(std::to_string(rate).substr(0, 4) + "x");
  if (!(std::abs(error) <= 1.0))
    state.SkipWithError(("the tone is " + std::to_string(error) + " Hz off at this rate").c_str());
}

BENCHMARK(BM_SongAtRate)
    ->ArgName("ratePercent")
    ->DenseRange(100, 200, 25)
    ->Arg(50)
    ->Arg(75)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ToneAtRate)
    ->ArgName("ratePercent")
    ->DenseRange(50, 200, 5)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
