#include "app/autoplay.hpp"

#include <algorithm>
#include <memory>

#include "app/report.hpp"
#include "app/run.hpp"
#include "app/script.hpp"
#include "app/song_report.hpp"

#include "gameplay/arrow.hpp"
#include "gameplay/arrow_top_fixed.hpp"
#include "gameplay/game_manager.hpp"
#include "platform/time.hpp"
#include "platform/ui.hpp"
#include "scenes/gameplay_scene.hpp"

namespace arrowsong {

Autoplay::Autoplay(Engine& engine) : engine_(&engine) { engine_->AddService(this); }

Autoplay::~Autoplay() {
  // The engine may have gone first (a test's harness), taking the registration with it.
  if (Engine::Exists() && &Engine::Get() == engine_) engine_->RemoveService(this);
}

static Button* LaneButton(int lane) {
  GameObject* o = GameObject::Find(kLaneButtonPaths.at(lane));
  return o ? o->GetComponent<Button>() : nullptr;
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

void Autoplay::BeginFrame() {
  GameManager* gm = GameManager::instance.get();
  if (!gm) return;
  const double now = Time::realtimeSinceStartup;
  for (int i = 0; i < 4; ++i) {
    Lane& lane = lanes_[i];
    if (lane.held && now >= lane.releaseAt) {
      Release(i);
      lane.held = false;
    }
    ArrowTopFixed* receptor = gm->Receptor(i);
    if (!receptor) continue;
    // Notes are seen as they enter the receptor, which opens the window around their time.
    if (GameObject* entered = receptor->lastEntered(); entered && entered != lane.lastSeen.get()) {
      lane.lastSeen = Ref<GameObject>(entered);
      lane.pending.emplace_back(entered);
    }
    while (!lane.pending.empty()) {
      GameObject* note = lane.pending.front().get();
      Arrow* arrow = note ? note->GetComponent<Arrow>() : nullptr;
      if (!arrow) {
        lane.pending.pop_front();
        continue;
      }
      const bool due = arrow->chartRealTime >= 0
                           ? now >= arrow->chartRealTime
                           : arrow->frozen || note->transform.position().y <= receptor->transform().position().y;
      if (!due) break;
      lane.pending.pop_front();
      if (lane.held) Release(i);
      Press(i);
      lane.held = true;
      // A tap is let go on the next frame; a hold is kept for its length.
      lane.releaseAt = now + (arrow->holdDuration > 0 ? arrow->holdDuration : 0);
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
  ScriptRunner::RegisterHandler("autoplay", [](Harness&, const std::vector<std::string>& words) {
    if (words.size() != 2 || (words[1] != "on" && words[1] != "off"))
      throw ScriptSyntaxError("expected \"autoplay on\" or \"autoplay off\"");
    EnableAutoplay(words[1] == "on");
    return std::string();
  });
}

}  // namespace arrowsong
