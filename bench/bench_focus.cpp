// What the keyboard and pad focus costs: a move down the free-play list (every card's controls
// weighed, the list scrolled), and the focus step of a frame during a song, where no screen is
// open and the step must cost next to nothing.

#include <benchmark/benchmark.h>

#include <memory>

#include "app/harness.hpp"
#include "content/progress_store.hpp"
#include "gameplay/game_manager.hpp"
#include "menus/menu_manager.hpp"
#include "platform/core/log.hpp"
#include "platform/core/ui.hpp"

namespace arrowsong {
namespace {

std::unique_ptr<Harness> BootAt(const char* scene) {
  Debug::SetEcho(false);
  HarnessOptions o;
  o.prefs = {{keys::kGdprSet, "1"}};
  auto h = std::make_unique<Harness>(std::move(o));
  h->engine().LoadSceneNow(scene);
  h->Frames(3);
  return h;
}

void BM_FocusMoveDownTheFreePlayList(benchmark::State& state) {
  auto h = BootAt(kFreePlayModeScene);
  const size_t reachable = Focus::Reachable(*Focus::Top()).size();
  bool down = true;
  for (auto _ : state) {
    // Down to the end and back up, so every move goes somewhere.
    Button* before = Focus::Current();
    Focus::MoveFocus(down ? Focus::Move::Down : Focus::Move::Up);
    if (Focus::Current() == before) down = !down;
    benchmark::DoNotOptimize(Focus::Current());
  }
  state.counters["controls"] = static_cast<double>(reachable);
}
BENCHMARK(BM_FocusMoveDownTheFreePlayList);

void BM_FocusStepDuringASong(benchmark::State& state) {
  auto h = BootAt(kGameplayScene);
  h->RunUntil([] { return GameManager::instance && GameManager::instance->gameStarted; }, 10);
  if (Focus::Top()) state.SkipWithError("a screen is open over the song");
  for (auto _ : state) Focus::Step();
}
BENCHMARK(BM_FocusStepDuringASong);

}  // namespace
}  // namespace arrowsong

BENCHMARK_MAIN();
