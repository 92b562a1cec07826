#include "gameplay/arrow_button_controller.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "gameplay/arrow.hpp"
#include "gameplay/arrow_top_fixed.hpp"
#include "gameplay/game_manager.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/input.hpp"

namespace arrowsong {
namespace {

struct LaneStates {
  const char* confirm;
  const char* press;
  const char* sing;
  const char* miss;
};

constexpr std::array<LaneStates, 4> kLanes = {{
    {"left confirm", "left press", "BF NOTE LEFT", "BF NOTE LEFT MISS"},
    {"down confirm", "down press", "BF NOTE DOWN", "BF NOTE DOWN MISS"},
    {"up confirm", "up press", "BF NOTE UP", "BF NOTE UP MISS"},
    {"right confirm", "right press", "BF NOTE RIGHT", "BF NOTE RIGHT MISS"},
}};

constexpr int kLeft = 0, kDown = 1, kUp = 2, kRight = 3;

// Keys that change at the same moment are handled in this lane order: left, right, up, down.
constexpr std::array<std::pair<Key, int>, 4> kKeyOrder = {{
    {Key::LeftArrow, kLeft},
    {Key::RightArrow, kRight},
    {Key::UpArrow, kUp},
    {Key::DownArrow, kDown},
}};

// Animation is the look of a press; a lane whose controller is not set up still counts.
void PlayOn(const Ref<Animator>& animator, const char* state) {
  if (animator) animator->Play(state);
}

GameManager& Manager() {
  GameManager* gm = GameManager::instance.get();
  if (!gm) throw std::logic_error("a lane was pressed with no gameplay controller");
  return *gm;
}

ArrowTopFixed& ReceptorOf(int lane) {
  ArrowTopFixed* r = Manager().Receptor(lane);
  if (!r) throw std::logic_error("lane " + std::to_string(lane) + " has no receptor");
  return *r;
}

}  // namespace

void ArrowButtonController::PressLane(int lane) { PressLaneAt(lane, Input::eventStamp()); }
void ArrowButtonController::ReleaseLane(int lane) { ReleaseLaneAt(lane, Input::eventStamp()); }

void ArrowButtonController::PressLaneAt(int lane, double stamp) {
  ArrowTopFixed& r = ReceptorOf(lane);
  GameManager& gm = Manager();
  const LaneStates& s = kLanes.at(lane);
  // Paused, counting in or over: the panel covers the lanes and the song clock stands still.
  if (gm.gameStarted && gm.stopGame) return;
  const double at = gm.SongTimeAt(stamp);
  Arrow* note = gm.gameStarted ? r.NoteAt(at) : nullptr;
  if (note) {
    r.confirmed = true;
    r.holdDur = note->holdDuration;
    const float holdDur = r.holdDur;
    r.isUserHolding = true;
    PlayOn(r.animC, s.confirm);
    if (holdDur > 0 && bfAnimC) bfAnimC->SetFloat("motionT", holdDur);
    PlayOn(bfAnimC, s.sing);
    PlayOn(r.animC_juicy, "JUICY");
    gm.JudgePress(at - note->chartTime, lane, note->chartTime);
    gm.ShowCompliment();
    gm.totalClicked += 1;
    gm.IncreaseScore();
    r.Strike(*note);
    IncreaseScore();
  } else if (gm.ghostTapping()) {
    // Nothing in reach: the receptor shows the press and nothing is counted.
    PlayOn(r.animC, s.press);
  } else {
    PlayOn(r.animC, s.press);
    PlayOn(bfAnimC, s.miss);
    gm.totalMissed += 1;
    gm.DecreaseScore();
    gm.BreakCombo();
  }
}

void ArrowButtonController::ReleaseLaneAt(int lane, double stamp) {
  ArrowTopFixed& r = ReceptorOf(lane);
  r.isUserHolding = false;
  r.confirmed = false;
  GameManager& gm = Manager();
  if (gm.gameStarted) r.Released(gm.SongTimeAt(stamp));
}

void ArrowButtonController::ArrowButtonClicked_left() { PressLane(kLeft); }
void ArrowButtonController::ArrowButtonClicked_right() { PressLane(kRight); }
void ArrowButtonController::ArrowButtonClicked_up() { PressLane(kUp); }
void ArrowButtonController::ArrowButtonClicked_down() { PressLane(kDown); }
void ArrowButtonController::PointerUp_Left() { ReleaseLane(kLeft); }
void ArrowButtonController::PointerUp_Right() { ReleaseLane(kRight); }
void ArrowButtonController::PointerUp_Up() { ReleaseLane(kUp); }
void ArrowButtonController::PointerUp_Down() { ReleaseLane(kDown); }

void ArrowButtonController::IncreaseScore() { Manager().score -= kHitScoreStep; }

void ArrowButtonController::Update() {
  struct Change {
    double when;
    bool down;
    int order;
    int lane;
    double stamp;
  };
  std::vector<Change> changes;
  const double frame = Engine::Exists() ? Engine::Get().audio().Now() : 0;
  for (const KeyEvent& e : Input::KeyEvents())
    for (int i = 0; i < static_cast<int>(kKeyOrder.size()); ++i)
      if (kKeyOrder[i].first == e.key)
        changes.push_back(
            {std::isnan(e.stamp) ? frame : e.stamp, e.down, i, kKeyOrder[i].second, e.stamp});
  // In the order they happened; at one moment downs before ups, each in the key order.
  std::stable_sort(changes.begin(), changes.end(), [](const Change& a, const Change& b) {
    if (a.when != b.when) return a.when < b.when;
    if (a.down != b.down) return a.down;
    return a.order < b.order;
  });
  for (const Change& c : changes) {
    if (c.down) {
      PressLaneAt(c.lane, c.stamp);
      // The same hold look as a lane button, whose press also runs the receptor's hold check.
      ReceptorOf(c.lane).CheckIfNeedToHold();
    } else {
      ReleaseLaneAt(c.lane, c.stamp);
    }
  }
  // Presses of this frame are in: whatever window has closed unstruck by now is a missed note.
  GameManager* gm = GameManager::instance.get();
  if (!gm || !gm->gameStarted) return;
  const double now = gm->songTime();
  for (int lane = 0; lane < 4; ++lane)
    if (ArrowTopFixed* r = gm->Receptor(lane)) r->ClosePassedWindows(now);
}

}  // namespace arrowsong
