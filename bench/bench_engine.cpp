// The engine's scaling promises: a frame's routine cost follows what falls due, not what is
// pending; trigger contacts are found by sort-and-sweep, not by testing every pair; objects
// switched off (struck notes) cost a frame nothing; stopping one routine among many is O(1).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "app/harness.hpp"
#include "platform/core/log.hpp"
#include "platform/core/physics.hpp"

namespace arrowsong {
namespace {

class Sleeper : public Component {
 public:
  Routine Sleep(double seconds) { co_await Wait::Seconds(seconds); }
};

std::unique_ptr<Harness> BootWithPending(int pending) {
  Debug::SetEcho(false);
  HarnessOptions o;
  o.installGame = false;
  auto h = std::make_unique<Harness>(std::move(o));
  SceneManager::Register("Bench", [](Scene& s) { s.CreateObject("root"); });
  h->engine().LoadSceneNow("Bench");
  auto* sleeper = GameObject::Create("sleeper")->AddComponent<Sleeper>();
  // None falls due during the benchmark.
  for (int i = 0; i < pending; ++i) sleeper->StartRoutine(sleeper->Sleep(1e6 + i));
  h->Frames(2);
  return h;
}

void BM_FrameWithPendingWaits(benchmark::State& state) {
  auto h = BootWithPending(static_cast<int>(state.range(0)));
  for (auto _ : state) h->engine().Frame();
  state.counters["pending"] = static_cast<double>(h->engine().pendingRoutines());
}
BENCHMARK(BM_FrameWithPendingWaits)->Arg(100)->Arg(10000)->Arg(100000);

// The baseline a scheduler without queues would be: every pending routine tested every frame.
void BM_NaiveFrameWithPendingWaits(benchmark::State& state) {
  struct Pending {
    double due;
    bool done;
  };
  std::vector<Pending> pending(static_cast<size_t>(state.range(0)));
  for (size_t i = 0; i < pending.size(); ++i) pending[i] = {1e6 + static_cast<double>(i), false};
  double now = 0;
  for (auto _ : state) {
    now += 1.0 / 60;
    size_t resumed = 0;
    for (Pending& p : pending)
      if (!p.done && p.due <= now) {
        p.done = true;
        ++resumed;
      }
    benchmark::DoNotOptimize(resumed);
  }
}
BENCHMARK(BM_NaiveFrameWithPendingWaits)->Arg(100)->Arg(10000)->Arg(100000);

// 2,000 bodies falling through a field of 200 triggers, one physics step per iteration.
void BM_TriggerStep(benchmark::State& state) {
  Debug::SetEcho(false);
  HarnessOptions o;
  o.installGame = false;
  Harness h(std::move(o));
  SceneManager::Register("Bench", [](Scene& s) { s.CreateObject("root"); });
  h.engine().LoadSceneNow("Bench");
  std::vector<Collider*> colliders;
  std::vector<GameObject*> bodies;
  for (int i = 0; i < 200; ++i) {
    GameObject* t = GameObject::Create("trigger");
    t->transform.localPosition = {static_cast<float>((i % 20) * 60),
                                  static_cast<float>((i / 20) * 150), 0};
    auto* c = t->AddComponent<Collider>();
    c->isTrigger = true;
    c->size = {40, 40};
    colliders.push_back(c);
  }
  for (int i = 0; i < 2000; ++i) {
    GameObject* b = GameObject::Create("body");
    b->transform.localPosition = {static_cast<float>((i * 37) % 1200),
                                  static_cast<float>((i * 53) % 1500), 0};
    auto* c = b->AddComponent<Collider>();
    c->size = {20, 20};
    b->AddComponent<Body>();
    colliders.push_back(c);
    bodies.push_back(b);
  }
  Physics physics;
  physics.set_method(state.range(0) == 0 ? Physics::Method::SortAndSweep
                                         : Physics::Method::AllPairs);
  for (auto _ : state) {
    for (GameObject* b : bodies) {
      b->transform.localPosition.y -= 3;
      if (b->transform.localPosition.y < 0) b->transform.localPosition.y += 1500;
    }
    physics.Step(colliders);
  }
  state.counters["contacts"] = static_cast<double>(physics.contactCount());
  state.SetLabel(state.range(0) == 0 ? "sort-and-sweep" : "all pairs");
}
BENCHMARK(BM_TriggerStep)->Arg(0)->Arg(1);

// A note as the frame sees it: a hook of every kind, a collider on a body.
class Faller : public Component {
 public:
  void Update() override { ++updates; }
  void FixedUpdate() override { transform().localPosition.y -= 1; }
  long updates = 0;
};

// One frame with 50 falling notes on screen and N struck ones switched off behind them: the frame
// should cost the same whatever N is.
void BM_FrameWithSwitchedOffObjects(benchmark::State& state) {
  Debug::SetEcho(false);
  HarnessOptions o;
  o.installGame = false;
  Harness h(std::move(o));
  SceneManager::Register("Bench", [](Scene& s) { s.CreateObject("root"); });
  h.engine().LoadSceneNow("Bench");
  GameObject* parent = GameObject::Create("notes");
  auto make = [&](bool on) {
    GameObject* n = GameObject::Create("note", &parent->transform);
    n->AddComponent<Faller>();
    n->AddComponent<Collider>()->size = {20, 20};
    n->AddComponent<Body>();
    if (!on) n->SetActive(false);
  };
  for (long i = 0; i < state.range(0); ++i) make(false);
  for (int i = 0; i < 50; ++i) make(true);
  h.Frames(2);
  for (auto _ : state) h.engine().Frame();
  state.counters["switched_off"] = static_cast<double>(state.range(0));
  state.counters["listed_updaters"] = static_cast<double>(h.engine().listed().updaters);
}
BENCHMARK(BM_FrameWithSwitchedOffObjects)->Arg(0)->Arg(10000)->Arg(100000);

// Stopping every one of N routines of one component, one by one in a shuffled order: the time per
// stop should not grow with N.
void BM_StopRoutinesOneByOne(benchmark::State& state) {
  auto h = BootWithPending(0);
  auto* sleeper = GameObject::Create("stopper")->AddComponent<Sleeper>();
  const size_t n = static_cast<size_t>(state.range(0));
  std::vector<uint64_t> ids(n);
  std::mt19937 rng(3);
  for (auto _ : state) {
    state.PauseTiming();
    for (size_t i = 0; i < n; ++i) ids[i] = sleeper->StartRoutine(sleeper->Sleep(1e6));
    std::shuffle(ids.begin(), ids.end(), rng);
    state.ResumeTiming();
    for (uint64_t id : ids) sleeper->StopRoutine(id);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n));
}
BENCHMARK(BM_StopRoutinesOneByOne)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace arrowsong

BENCHMARK_MAIN();
