// One frame of a busy song through the SDL back end at 540x960: a stage, three characters, four
// receptors, 40 falling notes (a quarter of them holds with trails), pop-ups and the score bar.
//   bench_render                      off-screen, software renderer (the figure we budget on)
//   xvfb-run -a bench_render --window  a real X window with whatever renderer SDL picks
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

#include "../tests/support/score_bar_canvas.hpp"
#include "app/harness.hpp"
#include "art/art.hpp"
#include "platform/core/animator.hpp"
#include "platform/core/camera.hpp"
#include "platform/core/scene.hpp"
#include "platform/core/ui.hpp"
#include "platform/media/sdl_backend.hpp"

namespace arrowsong {
namespace {

bool gWindow = false;
constexpr int kNotes = 40;
constexpr float kFall = 700;  // world units per second

// Moves a note down and back to the top, as a chart that never runs out.
class Faller : public Component {
 public:
  void Update() override {
    Vec3 p = transform().localPosition;
    p.y -= kFall * Time::deltaTime;
    if (p.y < -520) p.y += 1100;
    transform().localPosition = p;
  }
};

void BuildBusyScene(Scene&) {
  auto* cam = GameObject::Create("Main Camera")->AddComponent<Camera>();
  cam->orthographicSize = 480;
  GameObject::Create("Backdrop")->AddComponent<SpriteRenderer>()->sprite = art::Backdrop(3);
  const std::shared_ptr<const AnimatorController> characters[] = {
      art::Opponent(3), art::Companion(), art::PlayerCharacter()};
  for (int i = 0; i < 3; ++i) {
    GameObject* c = GameObject::Create("Character");
    c->transform.localPosition = {-180.0f + i * 180, -300, 0};
    c->transform.localScale = {0.6f, 0.6f, 1};
    c->AddComponent<SpriteRenderer>()->sortingOrder = 1;
    c->AddComponent<Animator>()->controller = characters[i];
  }
  for (int lane = 0; lane < 4; ++lane) {
    GameObject* r = GameObject::Create("Receptor");
    r->transform.localPosition = {-150.0f + lane * 100, 330, 0};
    r->transform.localScale = {0.7f, 0.7f, 1};
    r->AddComponent<SpriteRenderer>()->sortingOrder = 2;
    r->AddComponent<Animator>()->controller = art::Receptor(lane);
    GameObject* j = GameObject::Create("Juicy", &r->transform);
    j->AddComponent<SpriteRenderer>()->sortingOrder = 4;
    auto* ja = j->AddComponent<Animator>();
    ja->controller = art::Juicy(lane);
  }
  for (int i = 0; i < kNotes; ++i) {
    const int lane = i % 4;
    GameObject* n = GameObject::Create("Note");
    n->transform.localPosition = {-150.0f + lane * 100, -500.0f + (i / 4) * 110.0f, 0};
    n->transform.localScale = {0.7f, 0.7f, 1};
    auto* s = n->AddComponent<SpriteRenderer>();
    s->sprite = art::Note(lane);
    s->sortingOrder = 3;
    n->AddComponent<Faller>();
    if (i % 4 == i / 4 % 4) {
      const art::TrailLook look = art::HoldTrail(lane);
      auto* t = n->AddComponent<TrailRenderer>();
      t->time = 0.3f;
      t->startWidth = t->endWidth = 90 * look.widthOfNote;
      t->startColor = look.startColor;
      t->endColor = look.endColor;
      t->sortingOrder = 2;
    }
  }
  const char* words[] = {"perfect", "good", "bad", "perfect"};
  for (int i = 0; i < 4; ++i) {
    GameObject* p = GameObject::Create("Popup");
    p->transform.localPosition = {-60.0f + i * 40, 100.0f + i * 30, 0};
    auto* s = p->AddComponent<SpriteRenderer>();
    s->sprite = art::Judgement(words[i]);
    s->sortingOrder = 5;
    s->color = Color{1, 1, 1, 0.8f};
  }
  GameObject* canvas = MakeScoreBarCanvas(0.4f);
  auto* title = GameObject::Create("Title", &canvas->transform);
  title->AddComponent<RectTransform>()->At({0.5f, 1}, {0, -40}, {500, 60});
  auto* t = title->AddComponent<Text>();
  t->text = "Week 3 - Neon";
  t->fontSize = 36;
  auto* pause = GameObject::Create("Pause", &canvas->transform);
  pause->AddComponent<RectTransform>()->At({1, 1}, {-40, -40}, {56, 56});
  pause->AddComponent<Image>()->sprite = art::Icon("pause");
  pause->AddComponent<Button>();
}

void BM_BusyFrame(benchmark::State& state) {
  if (!gWindow) setenv("SDL_VIDEODRIVER", "offscreen", 1);
  HarnessOptions o;
  o.installGame = false;
  WindowOptions w;
  w.software = !gWindow;
  w.vsync = false;
  try {
    o.engine.renderer = CreateSdlBackend(w);
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
    return;
  }
  auto* backend = static_cast<SdlBackend*>(o.engine.renderer.get());
  const std::string renderer = backend->RendererName();
  Harness h(std::move(o));
  SceneManager::Register("Busy", BuildBusyScene);
  h.engine().LoadSceneNow("Busy");
  h.Frames(30);  // paints and uploads every picture once
  int frame = 0;
  for (auto _ : state) {
    if (++frame % 8 == 0)
      SceneManager::ForEachLoadedObject([&](GameObject& g) {
        if (g.name == "Juicy") g.GetComponent<Animator>()->Play("JUICY");
      });
    h.Frames(1);
  }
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
