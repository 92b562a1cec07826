// One audio callback's worth of mixing: 512 stereo frames with 2 and with 16 looping voices, at the
// output rate and with clips that need resampling.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "platform/media/audio_clip.hpp"
#include "platform/media/mixer.hpp"

namespace {

using arrowsong::AudioClip;
using arrowsong::Mixer;

constexpr int kFrames = 512;

void BM_MixerRender(benchmark::State& state) {
  const int voices = static_cast<int>(state.range(0));
  const int clipRate = static_cast<int>(state.range(1));
  std::vector<float> samples(2 * static_cast<size_t>(clipRate));
  for (size_t i = 0; i < samples.size(); ++i)
    samples[i] = 0.1f * std::sin(0.01f * static_cast<float>(i));
  const auto clip = AudioClip::FromSamples("tone", clipRate, 2, std::move(samples));

  Mixer mixer(Mixer::kDefaultRate);
  for (int v = 0; v < voices; ++v) mixer.Play(clip, 0.5f, true);
  std::vector<float> out(2 * kFrames);
  for (auto _ : state) {
    mixer.Render(out.data(), kFrames);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kFrames * voices);
}

BENCHMARK(BM_MixerRender)
    ->ArgNames({"voices", "clipRate"})
    ->Args({2, 48000})
    ->Args({16, 48000})
    ->Args({2, 44100})
    ->Args({16, 44100});

}  // namespace

BENCHMARK_MAIN();
