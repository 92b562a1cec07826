// One frame of the busiest built-in song (the last week, hard, the autoplay bot playing it)
// through the SDL back end at 540x960: the same scene, pictures and header a player sees in that
// song, on the virtual clock.
//   bench_render                      off-screen, software renderer (the figure we budget on)
//   xvfb-run -a bench_render --window  a real X window with whatever renderer SDL picks
// bench_frame_work times the same song in a real window against the fill-only floor.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

#include "busy_song.hpp"

namespace arrowsong {
namespace {

bool gWindow = false;

void BM_BusyFrame(benchmark::State& state) {
  if (!gWindow) setenv("SDL_VIDEODRIVER", "offscreen", 1);
  WindowOptions w;
  w.software = !gWindow;
  w.vsync = false;
  std::unique_ptr<SdlBackend> backend;
  try {
    backend = CreateSdlBackend(w);
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
    return;
  }
  const std::string renderer = backend->RendererName();
  std::string why;
  auto h = bench::StartBusySong(std::move(backend), why);
  if (!h) {
    state.SkipWithError(why.c_str());
    return;
  }
  h->Frames(60);  // paints and uploads every picture once
  for (auto _ : state) {
    if (!bench::SongPlaying()) {
      state.PauseTiming();
      h->engine().LoadSceneNow(kGameplaySceneName);
      h->RunUntil(bench::SongPlaying, 10);
      h->Frames(60);
      state.ResumeTiming();
    }
    h->Frames(1);
  }
  EnableAutoplay(false);
  state.counters["fps"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.SetLabel(renderer + (gWindow ? " window" : " off-screen"));
}
// Real time: in a window part of the work happens in the X server and the GL driver.
BENCHMARK(BM_BusyFrame)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

}  // namespace
}  // namespace arrowsong

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--window") == 0) {
      arrowsong::gWindow = true;
      for (int k = i; k + 1 < argc; ++k) argv[k] = argv[k + 1];
      --argc;
      break;
    }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
