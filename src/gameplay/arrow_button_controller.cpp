#include "gameplay/arrow_button_controller.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "content/game_sounds.hpp"
#include "gameplay/falling_note.hpp"
#include "gameplay/lane_receptor.hpp"
#include "gameplay/scorer.hpp"
#include "gameplay/song_clock.hpp"
#include "gameplay/song_flow.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/haptics.hpp"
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

}  // namespace

void ArrowButtonController::PressLane(int lane) { PressLaneAt(lane, Input::eventStamp()); }
void ArrowButtonController::ReleaseLane(int lane) { ReleaseLaneAt(lane, Input::eventStamp()); }

void ArrowButtonController::PressLaneAt(int lane, double stamp) {
  if (!scorer || !flow) throw std::logic_error("a lane was pressed with no song to score");
  LaneReceptor* receptor = scorer->Receptor(lane);
  if (!receptor) throw std::logic_error("lane " + std::to_string(lane) + " has no receptor");
  // Paused, counting in or over: the panel covers the lanes and the song clock stands still.
  if (flow->started && flow->stopped) return;
  // A watched replay plays its own presses.
  if (watching) return;
  ShowPress(lane, scorer->Press(lane, stamp));
}

void ArrowButtonController::ShowPress(int lane, const PressResult& result) {
  LaneReceptor& r = *scorer->Receptor(lane);
  const LaneStates& s = kLanes.at(lane);
  switch (result.kind) {
    case PressResult::Kind::Hit:
      r.confirmed = true;
      r.holdDur = result.holdSeconds;
      r.isUserHolding = true;
      PlayOn(r.animC, s.confirm);
      if (result.holdSeconds > 0 && bfAnimC) bfAnimC->SetFloat("motionT", result.holdSeconds);
      PlayOn(bfAnimC, s.sing);
      PlayOn(r.animC_juicy, "JUICY");
      if (hitSound) PlaySound(GameSound::Hit);
      if (haptics) Haptics::Tick();
      break;
    case PressResult::Kind::GhostTap:
      // Nothing in reach: the receptor shows the press and nothing is counted.
      PlayOn(r.animC, s.press);
      break;
    case PressResult::Kind::Miss:
      PlaySound(GameSound::Miss);
      PlayOn(r.animC, s.press);
      PlayOn(bfAnimC, s.miss);
      break;
  }
}

void ArrowButtonController::ReleaseLaneAt(int lane, double stamp) {
  LaneReceptor* receptor = scorer ? scorer->Receptor(lane) : nullptr;
  if (!receptor) throw std::logic_error("lane " + std::to_string(lane) + " has no receptor");
  if (watching) return;
  receptor->isUserHolding = false;
  receptor->confirmed = false;
  if (flow && flow->started) ReleaseAt(lane, scorer->clock().SongTimeAt(stamp));
}

void ArrowButtonController::ReleaseAt(int lane, double songTime) {
  LaneReceptor& receptor = *scorer->Receptor(lane);
  receptor.isUserHolding = false;
  receptor.confirmed = false;
  receptor.Released(songTime);
  scorer->Released(lane, songTime);
}

void ArrowButtonController::FeedReplay(double songTime) {
  if (!watching || !scorer || !flow) return;
  const std::vector<ReplayEvent>& events = watching->events;
  while (watchNext_ < events.size()) {
    const ReplayEvent& e = events[watchNext_];
    // Due once the clock has passed both its time and the windows' close it was judged after.
    const double due = std::max(e.clockRunning ? e.songTime : -INFINITY, e.closedTo);
    if (due > songTime) return;
    ++watchNext_;
    if (e.closedTo > scorer->closedTo()) scorer->CloseWindows(e.closedTo);
    if (e.lane < 0 || e.lane >= Scorer::kLanes || !scorer->Receptor(e.lane)) continue;
    if (e.kind == ReplayEvent::Kind::Release) {
      ReleaseAt(e.lane, e.songTime);
      continue;
    }
    ShowPress(e.lane, scorer->PressAt(e.lane, e.songTime, e.clockRunning));
    if (LaneReceptor* r = scorer->Receptor(e.lane)) r->CheckIfNeedToHold();
  }
}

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
  // A watched replay's events of this frame come in where the player's would.
  if (watching && flow && flow->started && !flow->stopped) FeedReplay(scorer->clock().songTime());
  for (const Change& c : changes) {
    if (c.down) {
      PressLaneAt(c.lane, c.stamp);
      // The same hold look as a lane button, whose press also runs the receptor's hold check.
      if (LaneReceptor* r = scorer->Receptor(c.lane)) r->CheckIfNeedToHold();
    } else {
      ReleaseLaneAt(c.lane, c.stamp);
    }
  }
  // Presses of this frame are in: whatever window has closed unstruck by now is a missed note.
  if (!scorer || !flow || !flow->started) return;
  const double now = scorer->clock().songTime();
  const int missedBefore = scorer->missedNotes;
  scorer->CloseWindows(now);
  // One miss sound a frame, however many notes went by in it.
  if (scorer->missedNotes > missedBefore) PlaySound(GameSound::Miss);
}

}  // namespace arrowsong
