/*
 * Builds an engine from the options and then plays the part of a player: it queues keys, pointer
 * moves and scrolls in Input and runs frames so that the game reacts. The pointer helpers find a
 * control by its path, work out its place on the screen and throw HarnessError when a finger could
 * not reach it. The waiting loops run their frames through Step and end early once stopped()
 * holds. Preferences, resources and the stop signal are shared by the whole process, so the order
 * of setting up and tearing down matters.
 */
#include "app/harness.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <csignal>
#include <optional>

#include "content/player_songs.hpp"
#include "platform/core/camera.hpp"
#include "platform/core/control_names.hpp"
#include "platform/core/log.hpp"
#include "platform/core/random.hpp"
#include "platform/core/sprite.hpp"
#include "platform/core/ui.hpp"
#include "platform/data/prefs.hpp"
#include "platform/data/resources.hpp"
#include "scenes/all_scenes.hpp"
#include "services/game_identity.hpp"
#include "standins/app_info.hpp"

namespace arrowsong {

Harness::Harness(HarnessOptions options) : frameSeconds_(options.frameSeconds) {
  // Without a clock from the caller, time moves by the same frame length that the waiting loops
  // use for their limits.
  if (!options.engine.clock)
    options.engine.clock = std::make_unique<VirtualClock>(options.frameSeconds);
  // Only options.engine is moved from; the other options are still read below.
  engine_ = std::make_unique<Engine>(std::move(options.engine));
  Random::InitState(options.seed);
  AppInfo::SetIdentifier(kAppIdentifier);
  if (options.adNetwork) {
    ads_ = std::make_unique<AdNetwork>(HouseAdIdentity(), options.ads);
    ads_->Attach(*engine_);
    BuildAdOverlay(*ads_);
  }
  Resources::SetRoot(options.assets.empty() ? Resources::FindDefaultRoot() : options.assets);
  if (options.dataDir.empty())
    Prefs::OpenMemory();
  else
    Prefs::OpenFile(Prefs::StoreFileIn(options.dataDir));
  SetPlayerSongsFolder(!options.songsDir.empty() ? options.songsDir
                       : options.dataDir.empty() ? std::filesystem::path()
                                                 : PlayerSongsFolderIn(options.dataDir));
  // Needs the store opened above, and must come before the start scene so that the scene can
  // already read these values.
  for (const auto& [key, value] : options.prefs) SetPrefFromText(key, value);
  // Before the start scene is loaded, because that scene may be one that is registered here.
  if (options.installGame) InstallGame();
  if (!options.startScene.empty()) engine_->LoadSceneNow(options.startScene);
}

Harness::~Harness() {
  // The engine goes first because its components may still use the ad service. Both are reset by
  // hand because members would otherwise be destroyed only after this body, when the cache and the
  // store are already closed.
  engine_.reset();
  ads_.reset();
  Resources::ClearCache();
  Prefs::Close();
}

namespace {
// The handler does no more than store a number in a type that may be written from a signal
// handler; the loops poll it between frames. A later signal replaces an earlier one.
volatile std::sig_atomic_t stopSignal = 0;
extern "C" void OnStopSignal(int signal) { stopSignal = signal; }
}  // namespace

void InstallStopSignals() {
  struct sigaction action {};
  // The flags stay zero, so SA_RESTART is off and a blocking system call can return early when a
  // signal comes.
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
}

int StopSignal() { return stopSignal; }
void SetStopSignal(int signal) { stopSignal = signal; }

AdNetwork& Harness::ads() {
  if (!ads_) throw NoAdNetwork();
  return *ads_;
}

// Leaves `value` untouched on failure. "3000000000" parses as a long long but fails the 32-bit
// range check, and a number too long even for that throws and is caught. SetPrefFromText therefore
// stores both as strings.
bool ParseWholeNumber(const std::string& text, int& value) {
  if (text.empty()) return false;
  size_t used = 0;
  try {
    const long long v = std::stoll(text, &used, 10);
    if (used != text.size() || v < INT32_MIN || v > INT32_MAX) return false;
    value = static_cast<int>(v);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void SetPrefFromText(const std::string& key, const std::string& value) {
  int number = 0;
  if (ParseWholeNumber(value, number))
    Prefs::SetInt(key, number);
  else
    Prefs::SetString(key, value);
}

void Harness::SetLoop(std::function<void()> frame, std::function<bool()> stop) {
  frame_ = std::move(frame);
  stop_ = std::move(stop);
}

void Harness::Step() {
  if (frame_)
    frame_();
  else
    engine_->Frame();
}

bool Harness::stopped() const { return StopSignal() != 0 || (stop_ && stop_()); }

void Harness::Frames(long count) {
  for (long i = 0; i < count && !stopped(); ++i) Step();
}

void Harness::Seconds(double seconds) {
  // Half a frame is taken off so that rounding in the summed times cannot add or drop a frame.
  // With 1/60 s frames, 0.05 s puts the end at 2.5 frames: the checks after 0, 1 and 2 frames
  // pass, the one after 3 fails, and exactly 3 frames run.
  const double end = Time::realtimeSinceStartup + seconds - frameSeconds_ / 2;
  while (Time::realtimeSinceStartup < end && !stopped()) Step();
}

void Harness::FramesOrSeconds(long frames, double seconds) {
  const double end = Time::realtimeSinceStartup + seconds - frameSeconds_ / 2;
  for (long i = 0; i < frames && Time::realtimeSinceStartup < end && !stopped(); ++i) Step();
}

bool Harness::RunUntil(const std::function<bool()>& condition, double timeoutSeconds) {
  const double end = Time::realtimeSinceStartup + timeoutSeconds;
  // The condition is tested before the time limit, so one that already holds runs no frame, and
  // one that comes true on the very last frame still counts.
  while (!condition()) {
    if (Time::realtimeSinceStartup >= end || stopped()) return false;
    Step();
  }
  return true;
}

Key Harness::LaneKey(int lane) {
  static constexpr Key kKeys[] = {Key::LeftArrow, Key::DownArrow, Key::UpArrow, Key::RightArrow};
  if (lane < 0 || lane > 3) throw HarnessError("lane must be 0 to 3, not " + std::to_string(lane));
  return kKeys[lane];
}

void Harness::Press(int lane) { Input::QueueKey(LaneKey(lane), true); }
void Harness::Release(int lane) { Input::QueueKey(LaneKey(lane), false); }

// The release is queued after the frame has run, so the game sees it only when the caller runs
// another one. Queued together, press and release would fall in the same frame.
void Harness::Tap(int lane) {
  Press(lane);
  Step();
  Release(lane);
}

GameObject* Harness::Find(const std::string& path) const { return GameObject::Find(path, true); }

GameObject& Harness::Require(const std::string& path) const {
  GameObject* o = Find(path);
  if (!o) throw HarnessError("no object at " + path + " in scene \"" + ActiveScene() + "\"");
  return *o;
}

Vec2 Harness::ScreenPointOf(const std::string& path) {
  GameObject& o = Require(path);
  if (!o.activeInHierarchy()) throw HarnessError(path + " is hidden (not active)");
  // A widget's rectangle is already in screen pixels; a collider lies in the world and has to go
  // through the main camera. An object with both is treated as a widget.
  if (auto* rt = o.GetComponent<RectTransform>()) return rt->ScreenRect().center();
  if (auto* col = o.GetComponent<Collider>()) {
    Camera* cam = Camera::main();
    if (!cam) throw HarnessError("no camera to find " + path + " on screen");
    const Vec2 c = col->WorldBounds().center();
    return cam->WorldToScreenPoint({c.x, c.y, 0}).xy();
  }
  throw HarnessError(path + " is neither a widget nor a collider");
}

void Harness::PointerDown(const std::string& path) {
  const Vec2 p = ScreenPointOf(path);
  // A finger can only press what is on the screen (a card scrolled out of view is not).
  if (p.x < 0 || p.y < 0 || p.x >= static_cast<float>(Screen::width) ||
      p.y >= static_cast<float>(Screen::height))
    throw HarnessError(path + " is off-screen (its centre is at " + std::to_string(p.x) + ", " +
                       std::to_string(p.y) + " on a " + std::to_string(Screen::width) + "x" +
                       std::to_string(Screen::height) + " screen); bring it into view first");
  // May be null when nothing lies under the point; the press is then refused as covered by
  // "nothing".
  GameObject* target = engine_->PointerTarget(p);
  GameObject& wanted = Require(path);
  // The control must be what a finger on that spot would reach.
  bool reaches = false;
  // Walking up from what was hit accepts a press that lands on a child of the control, such as the
  // label on a button.
  for (GameObject* o = target; o;
       o = o->transform.parent() ? o->transform.parent()->gameObject() : nullptr)
    if (o == &wanted) reaches = true;
  // Walking up from the control accepts the reverse: the path names a label, and the press lands
  // on the button that holds it.
  for (Transform* t = &wanted.transform; t && !reaches; t = t->parent())
    if (t->gameObject() == target) reaches = true;
  if (!reaches)
    throw HarnessError(path + " is covered by " +
                       (target ? target->Path() : std::string("nothing")));
  Input::QueuePointer(true, p);
  Step();
}

void Harness::PointerUp(const std::string& path) {
  Input::QueuePointer(false, ScreenPointOf(path));
  Step();
}

void Harness::Click(const std::string& path) {
  // The point is taken before the press, because the press runs a frame in which the control may
  // move, hide or vanish. Looking it up again for the release could then throw.
  const Vec2 p = ScreenPointOf(path);
  PointerDown(path);
  Input::QueuePointer(false, p);
  Step();
}

void Harness::Drag(Vec2 from, Vec2 to, double seconds) {
  // At least one step, so a drag of no length in time still moves the pointer. 0.3 s at 1/60 s
  // gives 18 moving frames, with one more for the press and one for the lift.
  const long steps = std::max(1L, std::lround(seconds / frameSeconds_));
  Input::MovePointer(from);
  Input::QueuePointer(true, from);
  engine_->Frame();
  for (long i = 1; i <= steps; ++i) {
    const float t = static_cast<float>(i) / static_cast<float>(steps);
    const Vec2 p{from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t};
    // As the window reports a held mouse: the pointer's place, and the move of a held pointer.
    Input::MovePointer(p);
    Input::QueuePointerMove(Input::kMouse, p);
    engine_->Frame();
  }
  Input::QueuePointer(false, to);
  engine_->Frame();
}

void Harness::Wheel(int notches) {
  Input::QueueScroll(static_cast<float>(notches));
  engine_->Frame();
}

namespace {

std::string Pixels(float v) { return std::to_string(std::lround(v)); }

// The nearest object above `o` whose widget clips what it holds: a scrolled list.
GameObject* ListHolding(GameObject& o) {
  for (Transform* t = o.transform.parent(); t; t = t->parent())
    if (t->gameObject()->GetComponent<RectMask>()) return t->gameObject();
  return nullptr;
}

}  // namespace

// Repeats look, grab and drag, measuring afresh each time, until the item shows or the list stops
// moving. Screen y grows upwards, so a positive sweep pushes the list up.
void Harness::ScrollTo(const std::string& path) {
  GameObject& item = Require(path);
  if (!item.activeInHierarchy()) throw HarnessError(path + " is hidden (not active)");
  GameObject* list = ListHolding(item);
  if (!list) throw HarnessError(path + " is not in a list that scrolls");
  auto* viewport = list->GetComponent<RectTransform>();
  auto* itemRect = item.GetComponent<RectTransform>();
  if (!viewport || !itemRect) throw HarnessError(path + " is not a widget in a list");
  const float screenTop = static_cast<float>(Screen::height) - 1;
  // Each drag moves the list at most this far: a finger's sweep, not a jump.
  constexpr float kSweepShare = 0.6f;
  for (int attempt = 0;; ++attempt) {
    const Rect view = viewport->ScreenRect(), at = itemRect->ScreenRect();
    const float y = at.center().y, viewTop = view.y + view.height;
    const bool centreIn = y >= view.y && y <= viewTop;
    // As a finger would, the whole of it when it fits (a card half under the list's edge would
    // still move once a pointer rests on it), else its centre.
    const bool fits = at.height <= view.height;
    if (centreIn && (!fits || (at.y >= view.y && at.y + at.height <= viewTop))) return;
    // A spot of the list itself, between its items, where a finger's press reaches the list.
    std::optional<Vec2> grab;
    // Searches from the bottom edge in steps of 2 pixels, at the middle and near both sides. The
    // hit must be the list itself, because a press on an item would go to that item.
    for (float gy = view.y + 1; gy < viewTop && !grab; gy += 2)
      for (float gx : {view.x + view.width / 2, view.x + 4, view.x + view.width - 4})
        if (engine_->PointerTarget({gx, gy}) == list) {
          grab = Vec2{gx, gy};
          break;
        }
    if (!grab) throw HarnessError("the list holding " + path + " has no spot a finger can drag");
    // Below the list: push the list up to bring it in; above it: pull the list down. Once its
    // centre shows, just far enough for the rest.
    const float wanted = !centreIn       ? view.y + view.height / 2 - y
                         : at.y < view.y ? view.y - at.y
                                         : viewTop - (at.y + at.height);
    // With a view from y 100 to 500 and an item centred at y -300, 600 is wanted but a sweep is
    // held to 240. If the list follows the finger, the centre goes to -60 and then to 180, which
    // is inside.
    const float sweep = std::clamp(wanted, -view.height * kSweepShare, view.height * kSweepShare);
    const Vec2 to{grab->x, std::clamp(grab->y + sweep, 0.0f, screenTop)};
    Drag(*grab, to);
    const float after = itemRect->ScreenRect().center().y;
    // Less than half a pixel of movement means the list has reached its end. The attempt limit
    // stops a list that keeps moving without ever showing the item.
    if (std::abs(after - y) >= 0.5f && attempt < 1000) continue;
    if (centreIn) return;  // the list's end: as much of it as the list can show
    throw HarnessError(
        path + " is past the end of its list: dragged to the end, its centre is at y " +
        Pixels(after) + " and the list shows y " + Pixels(view.y) + " to " + Pixels(viewTop));
  }
}

void Harness::PressKey(const std::string& name) {
  const std::optional<Control> control = KnownControlName(name);
  if (!control)
    throw HarnessError("no key or pad button is named \"" + name + "\"; " +
                       std::string(ControlNamingHelp()));
  // Press and release get a frame each, so the game sees the control down before it comes up.
  Input::QueueControl(*control, true);
  engine_->Frame();
  Input::QueueControl(*control, false);
  engine_->Frame();
}

std::string Harness::ActiveScene() const { return SceneManager::ActiveSceneName(); }

double Harness::seconds() const { return Time::realtimeSinceStartup; }

}  // namespace arrowsong
