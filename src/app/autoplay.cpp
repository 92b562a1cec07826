#include "app/autoplay.hpp"

#include <algorithm>
#include <memory>

#include "app/report.hpp"
#include "app/run.hpp"
#include "app/script.hpp"
#include "app/song_report.hpp"

#include "gameplay/arrow_spawner.hpp"
#include "gameplay/falling_note.hpp"
#include "gameplay/game_manager.hpp"
#include "gameplay/judgement.hpp"
#include "gameplay/lane_receptor.hpp"
#include "platform/core/input.hpp"
#include "platform/core/scene.hpp"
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

void Autoplay::Press(int lane, double stamp) {
  if (Button* b = LaneButton(lane)) {
    Input::SetEventStamp(stamp);
    b->onPress.Invoke();
    Input::SetEventStamp(kNoStamp);
    ++presses_;
  }
}

void Autoplay::Release(int lane, double stamp) {
  if (Button* b = LaneButton(lane)) {
    Input::SetEventStamp(stamp);
    b->onRelease.Invoke();
    Input::SetEventStamp(kNoStamp);
  }
}

void Autoplay::BeginFrame() {
  if (!game_) game_ = Ref<GameManager>(FindObjectOfType<GameManager>());
  GameManager* gm = game_.get();
  if (!gm || !gm->flow().started || gm->flow().stopped) return;
  // Where the song clock stands now, and so the stamp of any moment just past.
  const double now = engine_->audio().Now();
  const double songNow = gm->clock().SongTimeAt(now);
  const auto stampOf = [&](double songTime) { return now - (songNow - songTime); };
  for (int i = 0; i < 4; ++i) {
    Lane& lane = lanes_[i];
    if (lane.held && songNow >= lane.releaseAt) {
      Release(i, stampOf(lane.releaseAt));
      lane.held = false;
    }
    LaneReceptor* receptor = gm->Receptor(i);
    if (!receptor) continue;
    while (FallingNote* next = receptor->NextNote()) {
      if (next->chartTime > songNow) break;
      // Out of reach already (the bot came in late): it passes as a missed note.
      if (songNow - next->chartTime > kHitWindowHalfSeconds) break;
      const double at = next->chartTime;
      const double releaseAt = next->holdDuration > 0 ? next->holdEnd() : at;
      if (lane.held) Release(i, stampOf(at));
      Press(i, stampOf(at));
      lane.held = true;
      // A tap is let go on the next frame; a hold is kept for its length.
      lane.releaseAt = releaseAt;
      if (receptor->NextNote() == next) break;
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
