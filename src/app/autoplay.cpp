#include "app/autoplay.hpp"

#include <algorithm>
#include <memory>

#include "app/report.hpp"
#include "app/run.hpp"
#include "app/script.hpp"
#include "app/song_report.hpp"

#include "gameplay/arrow.hpp"
#include "gameplay/arrow_spawner.hpp"
#include "gameplay/arrow_top_fixed.hpp"
#include "gameplay/game_manager.hpp"
#include "platform/core/physics.hpp"
#include "platform/core/time.hpp"
#include "platform/core/ui.hpp"
#include "scenes/gameplay_scene.hpp"

namespace arrowsong {

Autoplay::Autoplay(Engine& engine) : engine_(&engine) { engine_->AddService(this); }

Autoplay::~Autoplay() {
  // The engine may have gone first (a test's harness), taking the registration with it.
  if (Engine::Exists() && &Engine::Get() == engine_) engine_->RemoveService(this);
}

// The lane's button, when a finger could press it now.
static Button* LaneButton(int lane) {
  GameObject* o = GameObject::Find(kLaneButtonPaths.at(lane));
  Button* b = o ? o->GetComponent<Button>() : nullptr;
  return b && b->isActiveAndEnabled() && b->interactable ? b : nullptr;
}

void Autoplay::Press(int lane) {
  if (Button* b = LaneButton(lane)) {
    b->onPress.Invoke();
    ++presses_;
  }
}

void Autoplay::Release(int lane) {
  if (Button* b = LaneButton(lane)) b->onRelease.Invoke();
}

// A note enters its receptor when the receptor switches its collider off; several may enter in
// one step, so each is looked at rather than only the receptor's last one.
void Autoplay::WatchNotes() {
  GameManager* gm = GameManager::instance.get();
  ArrowSpawner* spawner = gm ? gm->arrowSpawner.get() : nullptr;
  GameObject* parent = spawner ? spawner->arrowsParent.get() : nullptr;
  // Struck notes stay in the scene, inactive: they are done with.
  std::erase_if(watched_,
                [](const auto& w) { return !w.second.note || !w.second.note->activeSelf(); });
  if (!parent) return;
  const double enteredAt = Time::time - Time::deltaTime;  // during the last frame's steps
  for (Transform* t : parent->transform.children()) {
    GameObject* o = t->gameObject();
    if (!o->activeSelf()) continue;
    Watched& w = watched_[o];
    if (!w.note) w = Watched{Ref<GameObject>(o), false};
    const Arrow* arrow = o->GetComponent<Arrow>();
    const Collider* collider = o->GetComponent<Collider>();
    if (w.entered || !arrow || !collider || collider->enabled() || arrow->lane < 0 ||
        arrow->lane > 3)
      continue;
    w.entered = true;
    Lane& lane = lanes_[arrow->lane];
    // The window closes 0.4 s after the entry that opened it, so a note entering soon after
    // another in its lane may have less time: then it is struck in the window's last frame.
    while (!lane.closes.empty() && lane.closes.front() <= enteredAt) lane.closes.pop_front();
    lane.closes.push_back(enteredAt + ArrowTopFixed::kHitWindowSeconds);
    lane.pending.push_back({Ref<GameObject>(o), lane.closes.front()});
  }
}

void Autoplay::BeginFrame() {
  GameManager* gm = GameManager::instance.get();
  if (!gm) return;
  WatchNotes();
  const double now = Time::realtimeSinceStartup;
  for (int i = 0; i < 4; ++i) {
    Lane& lane = lanes_[i];
    if (lane.held && now >= lane.releaseAt) {
      Release(i);
      lane.held = false;
    }
    ArrowTopFixed* receptor = gm->Receptor(i);
    if (!receptor) continue;
    while (!lane.pending.empty()) {
      const Pending& next = lane.pending.front();
      GameObject* note = next.note.get();
      const Arrow* arrow = note ? note->GetComponent<Arrow>() : nullptr;
      if (!arrow || !receptor->collided) {
        lane.pending.pop_front();
        continue;
      }
      const bool onTime = arrow->chartRealTime < 0 || now >= arrow->chartRealTime;
      if (!onTime && Time::time < next.windowCloses - 1e-9) break;
      const float hold = arrow->holdDuration;
      lane.pending.pop_front();
      if (lane.held) Release(i);
      Press(i);
      lane.held = true;
      // A tap is let go on the next frame; a hold is kept for its length.
      lane.releaseAt = now + (hold > 0 ? hold : 0);
    }
  }
}

namespace {
struct Bot {
  Engine* engine = nullptr;
  std::unique_ptr<Autoplay> bot;
};
Bot& TheBot() {
  static Bot b;
  return b;
}
}  // namespace

void EnableAutoplay(bool on) {
  Bot& b = TheBot();
  // A bot belongs to one engine; tests make several in turn.
  if (b.bot && (!on || !Engine::Exists() || &Engine::Get() != b.engine)) {
    b.bot.reset();
    b.engine = nullptr;
  }
  if (on && !b.bot && Engine::Exists()) {
    b.engine = &Engine::Get();
    b.bot = std::make_unique<Autoplay>(*b.engine);
  }
}

bool AutoplayEnabled() { return TheBot().bot != nullptr; }

void InstallGameplayAutomation() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  InstallSongReport();
  Report::AddSection("songs", [] { return SongReports(); });
  static bool stopAfterFirstSong = false;
  RunHooks::onStart().push_back([](const RunOptions& options) {
    const auto& extra = options.extra;
    EnableAutoplay(std::find(extra.begin(), extra.end(), "--autoplay") != extra.end());
    stopAfterFirstSong = !options.report.empty();
  });
  RunHooks::stopWhen().push_back([] { return stopAfterFirstSong && SongReportCount() > 0; });
  RunHooks::failure().push_back([] {
    return stopAfterFirstSong && SongErrorCount() > 0 ? std::string("a song could not start")
                                                      : std::string();
  });
  const auto check = [](const std::vector<std::string>& words) {
    if (words.size() != 2 || (words[1] != "on" && words[1] != "off"))
      throw ScriptSyntaxError("expected \"autoplay on\" or \"autoplay off\"");
  };
  ScriptRunner::RegisterHandler(
      "autoplay",
      [check](Harness&, const std::vector<std::string>& words) {
        check(words);
        EnableAutoplay(words[1] == "on");
        return std::string();
      },
      check);
}

}  // namespace arrowsong
