#include "gameplay/arrow_button_controller.hpp"

#include <array>

#include "gameplay/arrow_top_fixed.hpp"
#include "gameplay/game_manager.hpp"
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

// The keyboard is read in this lane order: left, right, up, down.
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

void ArrowButtonController::PressLane(int lane) {
  ArrowTopFixed& r = ReceptorOf(lane);
  GameManager& gm = Manager();
  const LaneStates& s = kLanes.at(lane);
  if (r.collided) {
    r.confirmed = true;
    const float holdDur = r.holdDur;
    r.isUserHolding = true;
    PlayOn(r.animC, s.confirm);
    if (holdDur > 0 && bfAnimC) bfAnimC->SetFloat("motionT", holdDur);
    PlayOn(bfAnimC, s.sing);
    PlayOn(r.animC_juicy, "JUICY");
    gm.ShowCompliment();
    gm.totalClicked += 1;
    gm.IncreaseScore();
    r.HideObject();
    IncreaseScore();
  } else {
    PlayOn(r.animC, s.press);
    PlayOn(bfAnimC, s.miss);
    gm.totalMissed += 1;
    gm.DecreaseScore();
  }
}

void ArrowButtonController::ReleaseLane(int lane) {
  ArrowTopFixed& r = ReceptorOf(lane);
  r.isUserHolding = false;
  r.confirmed = false;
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
  for (const auto& [key, lane] : kKeyOrder)
    if (Input::GetKeyDown(key)) PressLane(lane);
  for (const auto& [key, lane] : kKeyOrder)
    if (Input::GetKeyUp(key)) ReleaseLane(lane);
}

}  // namespace arrowsong
