// Frame work of the busiest built-in song in a real X window (Xvfb; one is started when DISPLAY is
// not set), with the software and the accelerated renderer (Mesa's under Xvfb), at a small phone's
// 540x960 and a tall phone's 1080x2340. A frame's work is the wall time of the whole frame: the
// game's update, the drawing and the present, frames back to back on the virtual clock with vsync
// off. Beside it the fill-only floor: the same window clearing and filling the screen each frame.
//   p50_ms, p95_ms            the song's frames
//   floor_p50_ms              the floor's frames
//   over_floor                p50 / floor p50
//   picture_floor_p50_ms      frames that draw only the stage: one opaque picture over the screen
//   draw_calls, uploads       the device's draw calls and picture uploads in the last frame
//   overdraw                  pixels painted per screen pixel in the last frame
//   blended_share             of those, the share blended (read the screen under them)
//   culled_draws, culled_px   draws dropped as hidden in the last frame, and their pixels
// Pin it to quiet cores and run one at a time: taskset -c 13-14 bench_frame_work
#include <benchmark/benchmark.h>

#include "busy_song.hpp"

namespace arrowsong {
namespace {

constexpr int kFrames = 900;  // 15 s of the song

std::unique_ptr<SdlBackend> Window(bool software, int width, int height) {
  WindowOptions w;
  w.software = software;
  w.vsync = false;
  w.width = width;
  w.height = height;
  w.title = "Arrowsong frame work";
  return CreateSdlBackend(w);
}

void BM_SongFrameWork(benchmark::State& state) {
  const bool software = state.range(0) == 1;
  const int width = static_cast<int>(state.range(1)), height = static_cast<int>(state.range(2));
  static bench::OwnXServer server;
  if (!server.ok()) {
    state.SkipWithError("no X server (Xvfb) could be started");
    return;
  }
  for (auto _ : state) {
    std::vector<double> floor, pictureFloor, song;
    std::string renderer;
    SdlBackend::DrawCounts counts;
    DrawStats pixels;
    try {
      {
        auto h = bench::StartFloor(Window(software, width, height));
        floor = bench::TimeFrames(*h, 300, [] { return true; });
      }
      {
        auto h = bench::StartPictureFloor(Window(software, width, height));
        pictureFloor = bench::TimeFrames(*h, 300, [] { return true; });
      }
      std::string why;
      auto backend = Window(software, width, height);
      SdlBackend* window = backend.get();
      renderer = window->RendererName();
      auto h = bench::StartBusySong(std::move(backend), why);
      if (!h) {
        state.SkipWithError(why.c_str());
        return;
      }
      h->Frames(60);  // every picture of the song drawn once
      song = bench::TimeFrames(*h, kFrames, bench::SongPlaying);
      counts = window->drawCountsLastFrame();
      pixels = window->drawStatsLastFrame();
      EnableAutoplay(false);
    } catch (const std::exception& e) {
      state.SkipWithError(e.what());
      return;
    }
    const double p50 = bench::Quantile(song, 0.5), floor50 = bench::Quantile(floor, 0.5);
    state.counters["p50_ms"] = p50;
    state.counters["p95_ms"] = bench::Quantile(song, 0.95);
    state.counters["floor_p50_ms"] = floor50;
    state.counters["floor_p95_ms"] = bench::Quantile(floor, 0.95);
    state.counters["picture_floor_p50_ms"] = bench::Quantile(pictureFloor, 0.5);
    state.counters["over_floor"] = floor50 > 0 ? p50 / floor50 : 0;
    state.counters["frames"] = static_cast<double>(song.size());
    state.counters["draw_calls"] = static_cast<double>(counts.calls);
    state.counters["uploads"] = static_cast<double>(counts.uploads);
    state.counters["overdraw"] = pixels.overdraw();
    const double painted = static_cast<double>(pixels.opaquePixels + pixels.blendedPixels);
    state.counters["blended_share"] = painted > 0 ? pixels.blendedPixels / painted : 0;
    state.counters["culled_draws"] = pixels.culled;
    state.counters["culled_px"] = static_cast<double>(pixels.culledPixels);
    state.SetLabel(renderer + " " + std::to_string(width) + "x" + std::to_string(height));
  }
}
BENCHMARK(BM_SongFrameWork)
    ->ArgNames({"software", "w", "h"})
    ->Args({1, 540, 960})
    ->Args({0, 540, 960})
    ->Args({1, 1080, 2340})
    ->Args({0, 1080, 2340})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace arrowsong

BENCHMARK_MAIN();
