/*
 * Runs the game one frame at a time: Frame ticks the clock, then goes through input, physics
 * steps, Start and Update, routines, rendering and end-of-frame work, in that order. Components
 * reach those passes through lists sorted by registration number; SyncListed puts a component in
 * or takes it out as it is enabled, disabled or destroyed. Routines live in reusable slots and are
 * known by ids, which wait in queues until Resume runs their next step. Queued destroys and
 * LoadScene swaps wait for the end of the frame, so the passes before them can still use the
 * objects. One engine runs at a time, reached through Engine::Get.
 */
#include "platform/core/engine.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <stdexcept>

#include "platform/core/camera.hpp"
#include "platform/core/input.hpp"
#include "platform/core/log.hpp"
#include "platform/core/render_backend.hpp"
#include "platform/core/sprite.hpp"
#include "platform/core/ui.hpp"
#include "platform/media/audio_device.hpp"

namespace arrowsong {
namespace {

// Adds the time since its construction to a running total. When off it never reads the clock, so
// start_ stays unset and AddTo does nothing.
class StopWatch {
 public:
  explicit StopWatch(bool on) : on_(on) {
    if (on_) start_ = std::chrono::steady_clock::now();
  }
  void AddTo(double& total) const {
    if (on_)
      total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  }

 private:
  bool on_;
  std::chrono::steady_clock::time_point start_;
};

// A routine id holds the slot index in its low 32 bits and the slot's generation in its high 32:
// slot 5 in generation 2 is 0x200000005.
constexpr uint32_t SlotOf(uint64_t id) { return static_cast<uint32_t>(id & 0xffffffffu); }
constexpr uint32_t GenerationOf(uint64_t id) { return static_cast<uint32_t>(id >> 32); }

}  // namespace

// ---- lifetime ----

Engine::Engine(EngineOptions options)
    : clock_(std::move(options.clock)),
      renderer_(std::move(options.renderer)),
      audio_(std::move(options.audio)) {
  // Thrown before current_ is touched. A constructor that throws runs no destructor, so the engine
  // already running stays reachable.
  if (current_) throw std::logic_error("an engine is already running");
  current_ = this;
  // A clock and an audio device are filled in when the options bring none, but renderer_ may stay
  // null; Frame checks it before each use.
  if (!clock_) clock_ = std::make_unique<VirtualClock>();
  if (!audio_) audio_ = std::make_unique<VirtualAudioDevice>();
  Time::Reset();
  Input::Reset();
  Focus::Reset();
  active_ = std::make_unique<Scene>("");
  persistent_ = std::make_unique<Scene>("DontDestroyOnLoad");
}

Engine::~Engine() {
  // Tear scenes down while the engine is still reachable, so OnDestroy hooks can use it.
  for (Scene* s : {active_.get(), persistent_.get()}) {
    // A copy, because DestroyNow takes each root out of the scene's own list.
    const std::vector<GameObject*> roots = s->roots();
    for (GameObject* r : roots) DestroyNow(r);
  }
  // A coroutine frame is freed by an explicit destroy, so those still live after the teardown are
  // freed here.
  for (RoutineSlot& slot : slots_)
    if (slot.live) slot.handle.destroy();
  active_.reset();
  persistent_.reset();
  current_ = nullptr;
}

Engine& Engine::Get() {
  if (!current_) throw std::logic_error("no engine is running");
  return *current_;
}

bool Engine::Exists() { return current_ != nullptr; }

void Engine::RemoveService(FrameService* service) {
  services_.erase(std::remove(services_.begin(), services_.end(), service), services_.end());
}

// With a component on an object the line reads "path (type) what: error"; without one, just "what:
// error".
void Engine::ReportError(const Component* c, const char* what, const char* error) {
  std::string line;
  if (c && c->gameObject())
    line = c->gameObject()->Path() + " (" + c->TypeName() + ") " + what + ": " + error;
  else
    line = std::string(what) + ": " + error;
  Debug::LogError(line);
}

// ---- components ----

void Engine::ActiveList::Add(Component* c) {
  // Entries stay sorted by seq, which Register hands out in rising order, so a component newer
  // than the last entry can simply go to the end. listIndex_ remembers the place for Remove.
  const uint64_t seq = c->seq_;
  if (entries_.empty() || entries_.back().seq < seq) {
    c->listIndex_[id_] = static_cast<uint32_t>(entries_.size());
    entries_.push_back({seq, c});
    return;
  }
  // Listed again after a pause: back into its place in registration order, into the hole it
  // left when that is still there.
  auto at = std::lower_bound(entries_.begin(), entries_.end(), seq,
                             [](const Entry& e, uint64_t s) { return e.seq < s; });
  // The search works across holes because a hole keeps the seq of the component that left it.
  size_t pos = static_cast<size_t>(at - entries_.begin());
  if (pos < entries_.size() && entries_[pos].seq == seq && !entries_[pos].component) {
    entries_[pos].component = c;
    --holes_;
  } else if (pos > 0 && !entries_[pos - 1].component && !(walking_ && pos - 1 == cursor_)) {
    // (Not the hole of the component being visited: one after it must still be visited.)
    --pos;
    // The hole's seq is below this one and the next entry's is above, so the order holds: adding 7
    // to 3, 5 (hole), 9 turns the hole into 7.
    entries_[pos] = {seq, c};
    --holes_;
  } else {
    // No hole to use, so the entries behind move up by one and their components must learn their
    // new index, or Remove would miss them.
    entries_.insert(entries_.begin() + static_cast<long>(pos), Entry{seq, c});
    for (size_t i = pos + 1; i < entries_.size(); ++i)
      if (Component* moved = entries_[i].component)
        moved->listIndex_[id_] = static_cast<uint32_t>(i);
    // Keeps the cursor on the component being visited. With the cursor at 4, an insert at 2 moves
    // that component to 5; without the step it would be visited twice.
    if (walking_ && pos <= cursor_) ++cursor_;
  }
  c->listIndex_[id_] = static_cast<uint32_t>(pos);
}

// Leaves a hole instead of erasing, so indexes and the cursor of a running walk stay valid.
void Engine::ActiveList::Remove(Component* c) {
  const uint32_t i = c->listIndex_[id_];
  // The stored index can be stale after an earlier Remove or a Clear; the entry must still hold
  // this very component.
  if (i >= entries_.size() || entries_[i].component != c) return;
  entries_[i].component = nullptr;
  ++holes_;
}

// Moves entries without adjusting cursor_, so it must not run during a walk; Walk calls it before
// setting walking_.
void Engine::ActiveList::Compact() {
  std::erase_if(entries_, [](const Entry& e) { return e.component == nullptr; });
  holes_ = 0;
  for (size_t i = 0; i < entries_.size(); ++i)
    entries_[i].component->listIndex_[id_] = static_cast<uint32_t>(i);
}

void Engine::ActiveList::Clear() {
  entries_.clear();
  holes_ = 0;
}

// Visits the listed components in registration order and tolerates adds and removes by the
// callbacks. Callers pass nextComponentSeq_ as the limit: if that is 10, a component registered
// during the walk gets 10 or more and is left for the next walk, while an older one listed again
// behind the cursor's place is still reached.
template <class F>
void Engine::ActiveList::Walk(uint64_t registeredBefore, F&& visit) {
  // The nested walk counts with its own index and leaves cursor_ to the outer one. It neither
  // applies the limit nor compacts.
  if (walking_) {
    // A nested walk (a callback stepping physics, say) sees what is listed now.
    for (size_t i = 0; i < entries_.size(); ++i)
      if (Component* c = entries_[i].component) visit(c);
    return;
  }
  // Holes are squeezed out once they are half the list, so a walk costs what is listed.
  if (holes_ > 0 && holes_ * 2 >= entries_.size()) Compact();
  walking_ = true;
  // Clears the flag even if a visit throws; left set, it would make later walks behave as nested
  // ones.
  struct Done {
    bool& walking;
    ~Done() { walking = false; }
  } done{walking_};
  // Entries stay sorted, so those registered before the walk are the front of the list however
  // it changes meanwhile.
  for (cursor_ = 0; cursor_ < entries_.size() && entries_[cursor_].seq < registeredBefore;
       ++cursor_)
    if (Component* c = entries_[cursor_].component) visit(c);
}

// Works out once which lists the component belongs to, as bits in lists_, so that switching it on
// and off later needs no casts.
void Engine::Register(Component* c) {
  c->registered_ = true;
  c->seq_ = nextComponentSeq_++;
  c->lists_ = 0;
  if (c->hasUpdate_) c->lists_ |= 1u << kUpdateList;
  if (c->hasFixedUpdate_) c->lists_ |= 1u << kFixedList;
  if (dynamic_cast<Collider*>(c)) c->lists_ |= 1u << kColliderList;
  if (dynamic_cast<TrailRenderer*>(c)) c->lists_ |= 1u << kTrailList;
  SyncListed(*c);
}

void Engine::Unregister(Component* c) {
  c->registered_ = false;
  SyncListed(*c);
}

// Compares where the component should be with where it is, and acts on a difference alone, so
// calling it again is harmless. It has to be called after a change to any of the conditions in its
// first line.
void Engine::SyncListed(Component& c) {
  const bool listed = c.registered_ && c.enabled_ && c.owner_ && c.owner_->activeInHierarchy();
  if (listed == c.listed_) return;
  c.listed_ = listed;
  // The order must match the k...List constants: i is both the bit in lists_ and the index here.
  ActiveList* lists[kListCount] = {&updaters_, &fixedUpdaters_, &colliders_, &trails_};
  for (int i = 0; i < kListCount; ++i) {
    if (!(c.lists_ & (1u << i))) continue;
    if (listed)
      lists[i]->Add(&c);
    else
      lists[i]->Remove(&c);
  }
  // A component switched off and on before its Start is queued twice; RunStarts skips the second
  // entry because started_ is set by then.
  if (listed && !c.started_) startQueue_.push_back({c.seq_, Ref<Component>(&c)});
}

// Awake runs once, even on a disabled component. The flags are set before the hooks, so a hook
// that leads back here does not run them again, and enabled_ is read after Awake because Awake may
// change it.
void Engine::CallAwakeEnable(Component& c) {
  if (!c.awoken_) {
    c.awoken_ = true;
    Guard(&c, "Awake", [&] { c.Awake(); });
  }
  if (c.enabled_ && !c.enabledCalled_ && c.owner_->activeInHierarchy()) {
    c.enabledCalled_ = true;
    Guard(&c, "OnEnable", [&] { c.OnEnable(); });
  }
}

// Pairs with OnEnable: without one since the last OnDisable, nothing is called.
void Engine::CallDisable(Component& c) {
  if (!c.enabledCalled_) return;
  c.enabledCalled_ = false;
  Guard(&c, "OnDisable", [&] { c.OnDisable(); });
}

void Engine::Activate(GameObject& root) {
  if (!root.activeInHierarchy()) return;
  // Counted by index with the size read anew, since an Awake may add components and move the
  // vector's storage.
  for (size_t i = 0; i < root.components_.size(); ++i) CallAwakeEnable(*root.components_[i]);
  // A copy, so hooks in the subtree can add or move children without disturbing the loop.
  const std::vector<Transform*> children = root.transform.children();
  for (Transform* c : children) Activate(*c->gameObject());
}

void Engine::Deactivate(GameObject& root) {
  for (const auto& c : root.components_) CallDisable(*c);
  for (Transform* c : root.transform.children()) Deactivate(*c->gameObject());
}

// DestroyNow calls this after the OnDestroy hooks, so routines and delayed calls started by those
// hooks are ended too.
void Engine::DestroyComponentState(Component& c) {
  StopRoutinesOf(&c);
  if (c.hasDelayedCalls_) CancelDelayedCalls(&c);
  if (auto* col = dynamic_cast<Collider*>(&c)) physics_.Forget(col);
  Unregister(&c);
}

// Destroys an object and its subtree at once. The hooks run in whole passes, first OnDisable, then
// OnDestroy, then the state, so an OnDestroy still finds the other objects of the subtree in
// place.
void Engine::DestroyNow(GameObject* object) {
  std::vector<GameObject*> subtree;
  std::function<void(GameObject*)> collect = [&](GameObject* o) {
    subtree.push_back(o);
    for (Transform* c : o->transform.children()) collect(c->gameObject());
  };
  collect(object);
  Scene* scene = object->scene();
  // In a dormant scene the hooks and the unregistering are skipped; the objects are just detached
  // and freed.
  const bool live = scene && !scene->dormant_;
  if (live) {
    for (GameObject* o : subtree)
      if (o->activeInHierarchy())
        for (const auto& c : o->components_) CallDisable(*c);
    for (GameObject* o : subtree)
      for (const auto& c : o->components_)
        if (c->awoken_) Guard(c.get(), "OnDestroy", [&] { c->OnDestroy(); });
    for (GameObject* o : subtree)
      for (const auto& c : o->components_) DestroyComponentState(*c);
  }
  if (Transform* p = object->transform.parent()) {
    p->RemoveChild(&object->transform);
    object->transform.parent_ = nullptr;
  } else if (scene) {
    scene->RemoveRoot(object);
  }
  // Children first, so no object outlives a parent pointer it holds.
  for (auto it = subtree.rbegin(); it != subtree.rend(); ++it)
    if (scene) scene->Take(*it).reset();
}

// ---- scenes ----

void SceneManager::Register(const std::string& name, SceneBuilder builder) {
  Engine::Get().builders_[name] = std::move(builder);
}

bool SceneManager::IsRegistered(const std::string& name) {
  return Engine::Get().builders_.count(name) > 0;
}

// Only notes the name; the swap comes at the end of the frame. A second call before then replaces
// the first.
void SceneManager::LoadScene(const std::string& name) {
  if (!IsRegistered(name)) throw std::invalid_argument("no scene named \"" + name + "\"");
  Engine::Get().pendingLoad_ = name;
}

std::shared_ptr<AsyncOperation> SceneManager::LoadSceneAsync(const std::string& name) {
  if (!IsRegistered(name)) throw std::invalid_argument("no scene named \"" + name + "\"");
  auto op = std::make_shared<AsyncOperation>();
  op->sceneName = name;
  Engine::Get().asyncLoads_.push_back(op);
  return op;
}

Scene& SceneManager::GetActiveScene() { return *Engine::Get().active_; }

const std::string& SceneManager::ActiveSceneName() { return Engine::Get().active_->name(); }

void SceneManager::ForEachLoadedObject(const std::function<void(GameObject&)>& visit) {
  Engine& e = Engine::Get();
  e.active_->ForEachObject(visit);
  e.persistent_->ForEachObject(visit);
}

void SceneManager::ForEachActiveLoadedObject(const std::function<void(GameObject&)>& visit) {
  Engine& e = Engine::Get();
  e.active_->ForEachActiveObject(visit);
  e.persistent_->ForEachActiveObject(visit);
}

// Swaps on the spot, unlike LoadScene: objects of the old active scene are gone when this returns.
// The persistent scene is left alone.
void Engine::LoadSceneNow(const std::string& name) {
  if (!builders_.count(name)) throw std::invalid_argument("no scene named \"" + name + "\"");
  SwapScene(name);
}

void Engine::SwapScene(const std::string& name) {
  // The whole scene goes: its contacts end silently.
  physics_.Clear();
  const std::vector<GameObject*> roots = active_->roots();
  for (GameObject* r : roots) DestroyNow(r);
  destroyQueue_.clear();
  active_ = std::make_unique<Scene>(name);
  ++buildDepth_;
  try {
    // If the builder throws, the error is logged and whatever it had built so far is kept and
    // activated below.
    builders_.at(name)(*active_);
  } catch (const std::exception& e) {
    Debug::LogError("building scene \"" + name + "\": " + e.what());
  }
  --buildDepth_;
  // Activation follows the builder's return, so the hooks it runs can find objects built later
  // than their own.
  const std::vector<GameObject*> built = active_->roots();
  for (GameObject* r : built) Activate(*r);
}

void Engine::ProcessAsyncLoads() {
  for (size_t i = 0; i < asyncLoads_.size(); ++i) {
    AsyncOperation& op = *asyncLoads_[i];
    // Loading takes two frames, then waits at 0.9 until activation is allowed.
    op.framesLoading++;
    // The first frame gives 0.45, the second 0.9, where the value stays until the scene is
    // activated.
    op.progress = std::min(0.9f, 0.45f * op.framesLoading);
    if (op.progress >= 0.9f && op.allowSceneActivation) {
      // Erasing drops the list's own reference, so this one keeps the operation alive through the
      // swap. The entry goes first because hooks of the new scene may add loads to the list.
      const std::shared_ptr<AsyncOperation> keep = asyncLoads_[i];
      asyncLoads_.erase(asyncLoads_.begin() + static_cast<long>(i));
      SwapScene(keep->sceneName);
      keep->progress = 1;
      keep->isDone = true;
      return;  // one activation per frame; the others follow on later frames
    }
  }
}

// ---- routines ----

Engine::RoutineSlot* Engine::Slot(uint64_t id) {
  // Turns an id into its slot, or null once the routine has ended: the slot is then not live, or
  // has been reused under a newer generation. The pointer holds until slots_ next grows.
  const uint32_t index = SlotOf(id);
  if (index >= slots_.size()) return nullptr;
  RoutineSlot& s = slots_[index];
  return s.live && s.generation == GenerationOf(id) ? &s : nullptr;
}

// Runs the routine's first step before returning, so the id handed back may already belong to a
// finished routine. An empty routine gives 0.
uint64_t Engine::StartRoutine(Component* owner, Routine routine) {
  Routine::Handle handle = routine.Release();
  if (!handle) return 0;
  uint32_t index;
  if (!freeSlots_.empty()) {
    index = freeSlots_.back();
    freeSlots_.pop_back();
  } else {
    index = static_cast<uint32_t>(slots_.size());
    slots_.emplace_back();
  }
  RoutineSlot& s = slots_[index];
  s.handle = handle;
  s.owner = owner;
  // A new generation for the new tenant, so ids still queued for the slot's last routine no longer
  // match.
  s.generation++;
  s.live = true;
  ++liveRoutines_;
  const uint64_t id = (static_cast<uint64_t>(s.generation) << 32) | index;
  s.ownerIndex = static_cast<uint32_t>(owner->routines_.size());
  owner->routines_.push_back(id);
  Resume(id);
  return id;
}

void Engine::StopRoutine(uint64_t id) {
  RoutineSlot* s = Slot(id);
  if (!s) return;
  // Destroying a coroutine that is not suspended is undefined behaviour, so a running one is only
  // marked and Resume ends it after the step.
  if (s->running) {
    s->stopRequested = true;  // a routine stopping itself ends after its current step
    return;
  }
  s->handle.destroy();
  s->live = false;
  --liveRoutines_;
  freeSlots_.push_back(SlotOf(id));
  // The owner's list is unordered: the last id takes the stopped one's place.
  auto& list = s->owner->routines_;
  const uint32_t at = s->ownerIndex;
  if (at < list.size() && list[at] == id) {
    // Stopping a in [a, b, c] gives [c, b], and c's slot must be told that its place is now 0.
    if (at + 1 != list.size()) {
      list[at] = list.back();
      slots_[SlotOf(list[at])].ownerIndex = at;
    }
    list.pop_back();
  }
}

void Engine::StopRoutinesOf(Component* owner) {
  // A copy, because StopRoutine reorders and shortens the owner's list.
  const std::vector<uint64_t> ids = owner->routines_;
  for (uint64_t id : ids) StopRoutine(id);
}

void Engine::Resume(uint64_t id) {
  RoutineSlot* s = Slot(id);
  if (!s) return;
  Routine::Handle h = s->handle;
  Component* owner = s->owner;
  s->running = true;
  h.resume();
  // Not null: while running is set, StopRoutine leaves the slot live.
  s = Slot(id);  // slots_ may have grown during the step
  // Cleared before the StopRoutine calls below, which would otherwise just mark the routine again.
  s->running = false;
  if (h.promise().error) {
    try {
      std::rethrow_exception(h.promise().error);
    } catch (const std::exception& e) {
      ReportError(owner, "routine", e.what());
    } catch (...) {
      ReportError(owner, "routine", "unknown exception");
    }
    StopRoutine(id);
  } else if (h.done() || s->stopRequested) {
    s->stopRequested = false;
    StopRoutine(id);
  } else {
    Schedule(id);
  }
}

// Files a suspended routine under what it waits for. Frame waits carry a frame number and are due
// in a later frame. After frame 7 the count already reads 8, so a wait made between frames is
// stamped 7 and ends in frame 8 instead of 9.
void Engine::Schedule(uint64_t id) {
  WaitFor& w = Slot(id)->handle.promise().pending;
  // Between frames (tests, start-up), "this frame" is the one just finished.
  const long frame = inFrame_ ? Time::frameCount : Time::frameCount - 1;
  switch (w.kind()) {
    case WaitFor::Kind::Seconds:
      // A wait of zero goes to the next frame. In the timed queue it would be due at once, and a
      // routine looping on it would never let RunRoutines finish.
      if (w.seconds() > 0)
        gameQueue_.push({Time::time + w.seconds(), seq_++, id});
      else
        nextFrame_.push_back({id, frame});
      break;
    // Measured on the unscaled clock, so it runs out even while timeScale is 0.
    case WaitFor::Kind::RealSeconds:
      if (w.seconds() > 0)
        realQueue_.push({Time::realtimeSinceStartup + w.seconds(), seq_++, id});
      else
        nextFrame_.push_back({id, frame});
      break;
    case WaitFor::Kind::NextFrame: nextFrame_.push_back({id, frame}); break;
    case WaitFor::Kind::EndOfFrame: endOfFrame_.push_back(id); break;
    case WaitFor::Kind::Until: untilWaits_.push_back({id, frame}); break;
  }
}

void Engine::AddDelayedCall(Component* target, const std::string& operation, double seconds) {
  // Delayed calls share gameQueue_ with routines; the bit tells RunRoutines which kind of id it
  // has popped.
  const uint64_t id = kDelayedCallBit | nextDelayedId_++;
  delayedCalls_[id] = {Ref<Component>(target), operation};
  target->hasDelayedCalls_ = true;
  gameQueue_.push({Time::time + std::max(0.0, seconds), seq_++, id});
}

// Removes the calls but not their ids in gameQueue_; RunRoutines skips an id it no longer finds in
// the map.
void Engine::CancelDelayedCalls(Component* target) {
  for (auto it = delayedCalls_.begin(); it != delayedCalls_.end();)
    it = it->second.target.get() == target ? delayedCalls_.erase(it) : std::next(it);
  target->hasDelayedCalls_ = false;
}

void Engine::RunRoutines() {
  // Only waits made in earlier frames are over; a wait made this frame resumes next frame.
  auto takeEarlier = [](std::vector<FrameWait>& list, long frame) {
    // The due waits are moved out before any is resumed, since a resumed routine may add to the
    // same list. In frame 5 a wait stamped 4 is taken and one stamped 5 stays, both groups keeping
    // their order.
    std::vector<FrameWait> due;
    auto split = std::stable_partition(list.begin(), list.end(),
                                       [frame](const FrameWait& w) { return w.frame >= frame; });
    due.assign(split, list.end());
    list.erase(split, list.end());
    return due;
  };

  auto runQueue = [&](DueQueue& queue, double now) {
    while (!queue.empty() && queue.top().time <= now) {
      const uint64_t id = queue.top().id;
      queue.pop();
      if (id & kDelayedCallBit) {
        auto it = delayedCalls_.find(id);
        if (it == delayedCalls_.end()) continue;
        // Taken out of the map before it runs, because the operation may add or cancel delayed
        // calls and so invalidate the iterator.
        DelayedCall call = std::move(it->second);
        delayedCalls_.erase(it);
        // If the target is gone or inactive when the time comes, the call is dropped, not put off.
        if (Component* c = call.target.get())
          if (c->isActiveAndEnabled())
            Guard(c, call.operation.c_str(), [&] { c->CallOperation(call.operation); });
      } else {
        // Stopping a routine does not clean the queues; Resume ignores an id whose routine has
        // ended.
        Resume(id);
      }
    }
  };
  runQueue(gameQueue_, Time::time);
  runQueue(realQueue_, Time::realtimeSinceStartup);

  for (const FrameWait& w : takeEarlier(nextFrame_, Time::frameCount)) Resume(w.id);

  std::vector<FrameWait> until = takeEarlier(untilWaits_, Time::frameCount);
  for (const FrameWait& w : until) {
    RoutineSlot* s = Slot(w.id);
    if (!s) continue;
    bool ready = false;
    Guard(s->owner, "routine condition",
          [&] { ready = s->handle.promise().pending.predicate()(); });
    // A wait that is not over goes back with its old frame number, so it is tested again next
    // frame.
    if (ready)
      Resume(w.id);
    else
      untilWaits_.push_back({w.id, w.frame});
  }

  while (!delayedDestroys_.empty() && delayedDestroys_.top().time <= Time::time) {
    GameObject* o = delayedDestroys_.top().object.get();
    delayedDestroys_.pop();
    if (o) GameObject::Destroy(o);
  }
}

void Engine::RunEndOfFrame() {
  std::vector<uint64_t> due;
  // Swapped out first, so a routine that waits for the end of frame again lands in the emptied
  // list and resumes next frame.
  due.swap(endOfFrame_);
  for (uint64_t id : due) Resume(id);
}

// ---- the frame ----

void Engine::RunStarts() {
  // In registration order. A component listed while these run starts now if it was registered
  // before they began; one made by a Start waits for the next pass, as it would in a plain walk.
  const uint64_t limit = nextComponentSeq_;
  // Goes round again when the Starts just run have queued more components, and stops when a batch
  // adds nothing or nothing older than the limit is left.
  while (!startQueue_.empty()) {
    std::vector<std::pair<uint64_t, Ref<Component>>> batch;
    std::vector<std::pair<uint64_t, Ref<Component>>> later;
    for (auto& entry : startQueue_)
      (entry.first < limit ? batch : later).push_back(std::move(entry));
    startQueue_ = std::move(later);
    if (batch.empty()) return;
    std::stable_sort(batch.begin(), batch.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    const size_t waiting = startQueue_.size();
    for (const auto& [seq, ref] : batch) {
      Component* c = ref.get();
      // The component may have been destroyed, started or switched off since it was queued. One
      // switched off loses its entry here; SyncListed queues it again when it is next listed.
      if (!c || c->started_ || !c->isActiveAndEnabled()) continue;
      c->started_ = true;
      Guard(c, "Start", [&] { c->Start(); });
    }
    if (startQueue_.size() == waiting) return;
  }
}

void Engine::RunPhysics() {
  // A component made after last frame's physics (by a routine, say) starts before these steps, so
  // it is stepped from the first frame it lives through rather than one frame late.
  RunStarts();
  // Time is saved up and spent in fixed steps: with a step of 0.02, a frame of 0.05 runs two and
  // leaves 0.01 for the next frame.
  accumulator_ += Time::deltaTime;
  const float frameDelta = Time::deltaTime;
  const double step = Time::fixedDeltaTime;
  // The small tolerance lets a sum that rounding left just under a full step count as one.
  while (accumulator_ >= step * (1 - 1e-9)) {
    accumulator_ -= step;
    // FixedUpdate reads the fixed step as deltaTime; the frame's own value is put back after the
    // loop.
    Time::deltaTime = Time::fixedDeltaTime;
    fixedUpdaters_.Walk(nextComponentSeq_, [](Component* c) {
      if (c->started_ && c->isActiveAndEnabled())
        Guard(c, "FixedUpdate", [&] { c->FixedUpdate(); });
    });
    // Colliders are gathered after the FixedUpdate walk, so the step sees where that walk left
    // them.
    physics_.BeginStep();
    colliders_.Walk(nextComponentSeq_,
                    [this](Component* c) { physics_.Gather(static_cast<Collider*>(c)); });
    physics_.EndStep();
    stats_.physicsSteps++;
  }
  Time::deltaTime = frameDelta;
}

void Engine::RunUpdates() {
  RunStarts();  // those made or activated during the physics steps
  // A component first listed during this walk may be reached before its Start; the started_ test
  // holds its Update back until a later frame.
  updaters_.Walk(nextComponentSeq_, [](Component* c) {
    if (c->started_ && c->isActiveAndEnabled()) Guard(c, "Update", [&] { c->Update(); });
  });
  // Trails record after the Update walk, so they take in this frame's movement.
  trails_.Walk(nextComponentSeq_, [](Component* c) {
    if (c->isActiveAndEnabled()) static_cast<TrailRenderer*>(c)->Record(Time::time);
  });
}

// Where several bounds contain the point, the collider registered last wins.
Collider* Engine::ColliderUnder(Vec2 world) {
  Collider* found = nullptr;
  colliders_.Walk(nextComponentSeq_, [&](Component* c) {
    auto* col = static_cast<Collider*>(c);
    if (col->isActiveAndEnabled() && col->WorldBounds().Contains(world)) found = col;
  });
  return found;
}

// Whether a mask above the object cuts the point away.
static bool MaskedAt(const GameObject& o, Vec2 screen) {
  // Begins at the parent, so a mask on the object itself does not cut that object. A mask without
  // a RectTransform cuts nothing.
  for (const Transform* t = o.transform.parent(); t; t = t->parent()) {
    const GameObject* a = t->gameObject();
    if (auto* m = a->GetComponent<RectMask>(); m && m->enabled())
      if (auto* rt = a->GetComponent<RectTransform>(); rt && !rt->ScreenRect().Contains(screen))
        return true;
  }
  return false;
}

GameObject* Engine::PointerTarget(Vec2 screen) const {
  // Widgets first: the last drawn raycast target under the point, handed to its nearest Button.
  GameObject* hit = nullptr;
  auto visit = [&](GameObject& o) {
    for (const auto& c : o.components_) {
      auto* g = dynamic_cast<Graphic*>(c.get());
      if (!g || !g->enabled() || !g->raycastTarget) continue;
      auto* rt = o.GetComponent<RectTransform>();
      if (rt && rt->ScreenRect().Contains(screen) && !MaskedAt(o, screen)) hit = &o;
    }
  };
  // Each hit replaces the one before, and the persistent scene is visited after the active one, so
  // its widgets win.
  SceneManager::ForEachActiveLoadedObject(visit);
  if (hit) {
    for (GameObject* o = hit; o;
         o = o->transform.parent() ? o->transform.parent()->gameObject() : nullptr)
      if (auto* b = o->GetComponent<Button>(); b && b->enabled()) return o;
    // A widget with no enabled Button above it is still the target, which keeps the pointer from
    // reaching colliders behind it.
    return hit;
  }
  if (Camera* cam = Camera::main()) {
    const Vec3 world = cam->ScreenToWorldPoint({screen.x, screen.y, 0});
    if (Collider* c = Physics::ColliderAt(world.xy())) return c->gameObject();
  }
  return nullptr;
}

void Engine::PointerDownOn(GameObject& target) {
  // The count is taken first, so components added by a handler miss this event; the second test
  // covers handlers that remove some.
  const size_t n = target.components_.size();
  for (size_t i = 0; i < n && i < target.components_.size(); ++i) {
    Component* c = target.components_[i].get();
    if (c->isActiveAndEnabled()) Guard(c, "OnPointerDown", [&] { c->OnPointerDown(); });
  }
}

void Engine::PointerUpOn(GameObject& target, bool over) {
  // Set before the handlers run, so the button already knows whether the pointer was over it.
  if (auto* b = target.GetComponent<Button>()) b->SetHovered(over);
  const size_t n = target.components_.size();
  for (size_t i = 0; i < n && i < target.components_.size(); ++i) {
    Component* c = target.components_[i].get();
    if (c->isActiveAndEnabled()) Guard(c, "OnPointerUp", [&] { c->OnPointerUp(); });
  }
}

void Engine::Click(GameObject* target) {
  if (!target) return;
  // The press handlers may destroy the target; the Ref then reads empty and the release is left
  // out.
  const Ref<GameObject> keep(target);
  PointerDownOn(*target);
  if (GameObject* still = keep.get()) PointerUpOn(*still, true);
}

// A finger that goes down on a control inside a dragged list and travels is scrolling the list:
// the control lets go without a click and the list takes the pointer from where it went down.
bool Engine::HandOffToList(int64_t pointer, GameObject& target, float screenY) {
  const auto at = pointerDownY_.find(pointer);
  if (at == pointerDownY_.end() || std::abs(screenY - at->second) < DragScroll::kSlopPixels)
    return false;
  // The search starts at the parent and takes the nearest active list.
  for (Transform* t = target.transform.parent(); t; t = t->parent())
    for (const auto& c : t->gameObject()->components_)
      if (auto* list = dynamic_cast<DragScroll*>(c.get()); list && c->isActiveAndEnabled()) {
        if (auto* b = target.GetComponent<Button>()) {
          b->CancelPress();
          b->SetHovered(false);
        }
        // From here on the pointer's release goes to the list's object. Erasing the start height
        // below stops a second hand-off for the same press.
        pointersDown_[pointer] = Ref<GameObject>(t->gameObject());
        const float from = at->second;
        pointerDownY_.erase(at);
        Guard(c.get(), "BeginDrag", [&] { list->BeginDrag(from); });
        return true;
      }
  return false;
}

// A press ties the pointer to its target: later moves and the release go to that object, wherever
// the pointer is by then.
void Engine::DispatchPointer(const std::vector<PointerEvent>& events) {
  auto release = [&](GameObject* target, Vec2 screen) {
    GameObject* over = PointerTarget(screen);
    // A hit on a descendant counts as over the target, so the walk goes up from what lies under
    // the pointer.
    for (GameObject* o = over; o;
         o = o->transform.parent() ? o->transform.parent()->gameObject() : nullptr)
      if (o == target) over = target;
    PointerUpOn(*target, over == target);
  };
  for (const PointerEvent& ev : events) {
    // Handlers read when their event happened.
    Input::SetEventStamp(ev.stamp);
    if (ev.moved) {
      // A held pointer that slides off a control which lets go on leaving (a lane) releases it;
      // any other control just learns whether the pointer is still over it.
      auto it = pointersDown_.find(ev.pointer);
      if (it == pointersDown_.end()) continue;
      GameObject* target = it->second.get();
      if (!target) {
        pointersDown_.erase(it);
        continue;
      }
      auto* b = target->GetComponent<Button>();
      if (!b) continue;
      if (HandOffToList(ev.pointer, *target, ev.screen.y)) continue;
      bool over = false;
      for (GameObject* o = PointerTarget(ev.screen); o && !over;
           o = o->transform.parent() ? o->transform.parent()->gameObject() : nullptr)
        over = o == target;
      if (!over && b->releaseOnExit) {
        // Forgotten before the release, so the later up event finds no entry and does not release
        // the control twice.
        pointersDown_.erase(it);
        release(target, ev.screen);
      } else {
        b->SetHovered(over);
      }
    } else if (ev.down) {
      GameObject* target = PointerTarget(ev.screen);
      pointersDown_[ev.pointer] = Ref<GameObject>(target);
      pointerDownY_[ev.pointer] = ev.screen.y;
      if (target) PointerDownOn(*target);
    } else {
      auto it = pointersDown_.find(ev.pointer);
      if (it == pointersDown_.end()) continue;
      GameObject* target = it->second.get();
      pointersDown_.erase(it);
      pointerDownY_.erase(ev.pointer);
      if (target) release(target, ev.screen);
    }
  }
  // Code later in the frame must not read the last event's stamp as its own.
  Input::SetEventStamp(kNoStamp);
}

void Engine::Frame() {
  inFrame_ = true;
  const double now = clock_->Tick();
  Time::unscaledDeltaTime = static_cast<float>(now - Time::realtimeSinceStartup);
  Time::realtimeSinceStartup = now;
  // The cap comes before the scale: after a long stall game time moves on by at most
  // kMaximumDeltaTime times timeScale, while the unscaled values keep the real length.
  Time::deltaTime = std::min(Time::unscaledDeltaTime, Time::kMaximumDeltaTime) * Time::timeScale;
  Time::time += Time::deltaTime;

  // 1. Services and input.
  {
    StopWatch w(measureStats);
    // By index with the size read anew, so a service added by another's BeginFrame does not break
    // the loop.
    for (size_t i = 0; i < services_.size(); ++i) services_[i]->BeginFrame();
    audio_->Pump(now);
    if (renderer_) renderer_->PollEvents(*this);
    std::vector<PointerEvent> pointer;
    Input::BeginFrame(pointer);
    DispatchPointer(pointer);
    Focus::Step();
    w.AddTo(stats_.serviceSeconds);
  }

  // 2. Physics steps.
  {
    StopWatch w(measureStats);
    RunPhysics();
    w.AddTo(stats_.physicsSeconds);
  }
  // 3. Start and Update.
  {
    StopWatch w(measureStats);
    RunUpdates();
    w.AddTo(stats_.componentSeconds);
  }
  // 4. Routines and delayed calls.
  {
    StopWatch w(measureStats);
    RunRoutines();
    w.AddTo(stats_.schedulerSeconds);
  }
  // 5. Render.
  if (renderer_) renderer_->Render(*this);

  // 6. End of frame.
  StopWatch endOfFrame(measureStats);
  RunEndOfFrame();
  // A parent destroyed earlier in the queue takes its children with it; their Refs read empty.
  for (size_t i = 0; i < destroyQueue_.size(); ++i)
    if (GameObject* o = destroyQueue_[i].get()) DestroyNow(o);
  // The loop above reads the size anew each time, so objects queued while it runs are destroyed in
  // this frame too.
  destroyQueue_.clear();
  if (!pendingLoad_.empty()) {
    // The name is taken out before the swap, so a LoadScene called while the new scene starts is
    // kept for the next frame.
    const std::string name = std::move(pendingLoad_);
    pendingLoad_.clear();
    SwapScene(name);
  }
  // Comes after the LoadScene swap; if both happen in one frame, the asynchronously loaded scene
  // is the one that remains.
  ProcessAsyncLoads();
  endOfFrame.AddTo(stats_.endOfFrameSeconds);
  Time::frameCount++;
  inFrame_ = false;
}

}  // namespace arrowsong
