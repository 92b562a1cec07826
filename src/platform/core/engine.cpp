#include "platform/core/engine.hpp"

#include <algorithm>
#include <chrono>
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

constexpr uint32_t SlotOf(uint64_t id) { return static_cast<uint32_t>(id & 0xffffffffu); }
constexpr uint32_t GenerationOf(uint64_t id) { return static_cast<uint32_t>(id >> 32); }

}  // namespace

// ---- lifetime ----

Engine::Engine(EngineOptions options)
    : clock_(std::move(options.clock)),
      renderer_(std::move(options.renderer)),
      audio_(std::move(options.audio)) {
  if (current_) throw std::logic_error("an engine is already running");
  current_ = this;
  if (!clock_) clock_ = std::make_unique<VirtualClock>();
  if (!audio_) audio_ = std::make_unique<VirtualAudioDevice>();
  Time::Reset();
  Input::Reset();
  active_ = std::make_unique<Scene>("");
  persistent_ = std::make_unique<Scene>("DontDestroyOnLoad");
}

Engine::~Engine() {
  // Tear scenes down while the engine is still reachable, so OnDestroy hooks can use it.
  for (Scene* s : {active_.get(), persistent_.get()}) {
    const std::vector<GameObject*> roots = s->roots();
    for (GameObject* r : roots) DestroyNow(r);
  }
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

void Engine::ReportError(const Component* c, const char* what, const char* error) {
  std::string line;
  if (c && c->gameObject())
    line = c->gameObject()->Path() + " (" + c->TypeName() + ") " + what + ": " + error;
  else
    line = std::string(what) + ": " + error;
  Debug::LogError(line);
}

// ---- components ----

void Engine::Register(Component* c) {
  c->registryIndex_ = components_.size();
  components_.push_back(c);
  if (auto* col = dynamic_cast<Collider*>(c)) colliders_.push_back(col);
  if (auto* trail = dynamic_cast<TrailRenderer*>(c)) trails_.push_back(trail);
  if (c->hasFixedUpdate_) fixedUpdaters_.push_back(c);
}

void Engine::Unregister(Component* c) {
  if (c->registryIndex_ < components_.size() && components_[c->registryIndex_] == c) {
    components_[c->registryIndex_] = nullptr;
    componentsDirty_ = true;
  }
  if (auto* col = dynamic_cast<Collider*>(c)) {
    auto it = std::find(colliders_.begin(), colliders_.end(), col);
    if (it != colliders_.end()) *it = nullptr;
  }
  if (auto* trail = dynamic_cast<TrailRenderer*>(c)) {
    auto it = std::find(trails_.begin(), trails_.end(), trail);
    if (it != trails_.end()) *it = nullptr;
  }
  if (c->hasFixedUpdate_) {
    auto it = std::find(fixedUpdaters_.begin(), fixedUpdaters_.end(), c);
    if (it != fixedUpdaters_.end()) *it = nullptr;
  }
}

void Engine::CallAwakeEnable(Component& c) {
  startsPending_ = true;
  if (!c.awoken_) {
    c.awoken_ = true;
    Guard(&c, "Awake", [&] { c.Awake(); });
  }
  if (c.enabled_ && !c.enabledCalled_ && c.owner_->activeInHierarchy()) {
    c.enabledCalled_ = true;
    Guard(&c, "OnEnable", [&] { c.OnEnable(); });
  }
}

void Engine::CallDisable(Component& c) {
  if (!c.enabledCalled_) return;
  c.enabledCalled_ = false;
  Guard(&c, "OnDisable", [&] { c.OnDisable(); });
}

void Engine::Activate(GameObject& root) {
  if (!root.activeInHierarchy()) return;
  for (size_t i = 0; i < root.components_.size(); ++i) CallAwakeEnable(*root.components_[i]);
  const std::vector<Transform*> children = root.transform.children();
  for (Transform* c : children) Activate(*c->gameObject());
}

void Engine::Deactivate(GameObject& root) {
  for (const auto& c : root.components_) CallDisable(*c);
  for (Transform* c : root.transform.children()) Deactivate(*c->gameObject());
}

void Engine::DestroyComponentState(Component& c) {
  StopRoutinesOf(&c);
  if (c.hasDelayedCalls_) CancelDelayedCalls(&c);
  if (auto* col = dynamic_cast<Collider*>(&c)) physics_.Forget(col);
  Unregister(&c);
}

void Engine::DestroyNow(GameObject* object) {
  std::vector<GameObject*> subtree;
  std::function<void(GameObject*)> collect = [&](GameObject* o) {
    subtree.push_back(o);
    for (Transform* c : o->transform.children()) collect(c->gameObject());
  };
  collect(object);
  Scene* scene = object->scene();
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
    auto& siblings = p->children_;
    siblings.erase(std::find(siblings.begin(), siblings.end(), &object->transform));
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
    builders_.at(name)(*active_);
  } catch (const std::exception& e) {
    Debug::LogError("building scene \"" + name + "\": " + e.what());
  }
  --buildDepth_;
  const std::vector<GameObject*> built = active_->roots();
  for (GameObject* r : built) Activate(*r);
}

void Engine::ProcessAsyncLoads() {
  for (size_t i = 0; i < asyncLoads_.size(); ++i) {
    AsyncOperation& op = *asyncLoads_[i];
    // Loading takes two frames, then waits at 0.9 until activation is allowed.
    op.framesLoading++;
    op.progress = std::min(0.9f, 0.45f * op.framesLoading);
    if (op.progress >= 0.9f && op.allowSceneActivation) {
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
  const uint32_t index = SlotOf(id);
  if (index >= slots_.size()) return nullptr;
  RoutineSlot& s = slots_[index];
  return s.live && s.generation == GenerationOf(id) ? &s : nullptr;
}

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
  s.generation++;
  s.live = true;
  ++liveRoutines_;
  const uint64_t id = (static_cast<uint64_t>(s.generation) << 32) | index;
  owner->routines_.push_back(id);
  Resume(id);
  return id;
}

void Engine::StopRoutine(uint64_t id) {
  RoutineSlot* s = Slot(id);
  if (!s) return;
  if (s->running) {
    s->stopRequested = true;  // a routine stopping itself ends after its current step
    return;
  }
  s->handle.destroy();
  s->live = false;
  --liveRoutines_;
  freeSlots_.push_back(SlotOf(id));
  auto& list = s->owner->routines_;
  list.erase(std::remove(list.begin(), list.end(), id), list.end());
}

void Engine::StopRoutinesOf(Component* owner) {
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
  s = Slot(id);  // slots_ may have grown during the step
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

void Engine::Schedule(uint64_t id) {
  WaitFor& w = Slot(id)->handle.promise().pending;
  // Between frames (tests, start-up), "this frame" is the one just finished.
  const long frame = inFrame_ ? Time::frameCount : Time::frameCount - 1;
  switch (w.kind()) {
    case WaitFor::Kind::Seconds:
      if (w.seconds() > 0)
        gameQueue_.push({Time::time + w.seconds(), seq_++, id});
      else
        nextFrame_.push_back({id, frame});
      break;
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
  const uint64_t id = kDelayedCallBit | nextDelayedId_++;
  delayedCalls_[id] = {Ref<Component>(target), operation};
  target->hasDelayedCalls_ = true;
  gameQueue_.push({Time::time + std::max(0.0, seconds), seq_++, id});
}

void Engine::CancelDelayedCalls(Component* target) {
  for (auto it = delayedCalls_.begin(); it != delayedCalls_.end();)
    it = it->second.target.get() == target ? delayedCalls_.erase(it) : std::next(it);
  target->hasDelayedCalls_ = false;
}

void Engine::RunRoutines() {
  // Only waits made in earlier frames are over; a wait made this frame resumes next frame.
  auto takeEarlier = [](std::vector<FrameWait>& list, long frame) {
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
        DelayedCall call = std::move(it->second);
        delayedCalls_.erase(it);
        if (Component* c = call.target.get())
          if (c->isActiveAndEnabled())
            Guard(c, call.operation.c_str(), [&] { c->CallOperation(call.operation); });
      } else {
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
    if (ready)
      Resume(w.id);
    else
      untilWaits_.push_back({w.id, w.frame});
  }

  for (size_t i = 0; i < delayedDestroys_.size();) {
    if (delayedDestroys_[i].first <= Time::time) {
      GameObject* o = delayedDestroys_[i].second.get();
      delayedDestroys_.erase(delayedDestroys_.begin() + static_cast<long>(i));
      if (o) GameObject::Destroy(o);
    } else {
      ++i;
    }
  }
}

void Engine::RunEndOfFrame() {
  std::vector<uint64_t> due;
  due.swap(endOfFrame_);
  for (uint64_t id : due) Resume(id);
}

// ---- the frame ----

void Engine::RunStarts() {
  // Only enabling a component can give it a Start to run; most frames enable nothing.
  if (!startsPending_) return;
  startsPending_ = false;
  const size_t n = components_.size();
  for (size_t i = 0; i < n; ++i) {
    Component* c = components_[i];
    if (!c || c->started_ || !c->isActiveAndEnabled()) continue;
    c->started_ = true;
    Guard(c, "Start", [&] { c->Start(); });
  }
}

void Engine::RunPhysics() {
  // A component made after last frame's physics (by a routine, say) starts before these steps, so
  // it is stepped from the first frame it lives through rather than one frame late.
  RunStarts();
  accumulator_ += Time::deltaTime;
  const float frameDelta = Time::deltaTime;
  const double step = Time::fixedDeltaTime;
  while (accumulator_ >= step * (1 - 1e-9)) {
    accumulator_ -= step;
    Time::deltaTime = Time::fixedDeltaTime;
    const size_t n = fixedUpdaters_.size();
    for (size_t i = 0; i < n; ++i) {
      Component* c = fixedUpdaters_[i];
      if (c && c->started_ && c->isActiveAndEnabled())
        Guard(c, "FixedUpdate", [&] { c->FixedUpdate(); });
    }
    physics_.Step(colliders_);
    stats_.physicsSteps++;
  }
  Time::deltaTime = frameDelta;
}

void Engine::RunUpdates() {
  RunStarts();  // those made or activated during the physics steps
  const size_t n = components_.size();
  for (size_t i = 0; i < n; ++i) {
    Component* c = components_[i];
    if (c && c->started_ && c->isActiveAndEnabled()) Guard(c, "Update", [&] { c->Update(); });
  }
  for (size_t i = 0; i < trails_.size(); ++i)
    if (TrailRenderer* trail = trails_[i]; trail && trail->isActiveAndEnabled())
      trail->Record(Time::time);
}

GameObject* Engine::PointerTarget(Vec2 screen) const {
  // Widgets first: the last drawn raycast target under the point, handed to its nearest Button.
  GameObject* hit = nullptr;
  auto visit = [&](GameObject& o) {
    if (!o.activeInHierarchy()) return;
    for (const auto& c : o.components_) {
      auto* g = dynamic_cast<Graphic*>(c.get());
      if (!g || !g->enabled() || !g->raycastTarget) continue;
      auto* rt = o.GetComponent<RectTransform>();
      if (rt && rt->ScreenRect().Contains(screen)) hit = &o;
    }
  };
  SceneManager::ForEachLoadedObject(visit);
  if (hit) {
    for (GameObject* o = hit; o;
         o = o->transform.parent() ? o->transform.parent()->gameObject() : nullptr)
      if (auto* b = o->GetComponent<Button>(); b && b->enabled()) return o;
    return hit;
  }
  if (Camera* cam = Camera::main()) {
    const Vec3 world = cam->ScreenToWorldPoint({screen.x, screen.y, 0});
    if (Collider* c = Physics::ColliderAt(world.xy())) return c->gameObject();
  }
  return nullptr;
}

void Engine::DispatchPointer(const std::vector<PointerEvent>& events) {
  auto release = [&](GameObject* target, Vec2 screen) {
    GameObject* over = PointerTarget(screen);
    for (GameObject* o = over; o;
         o = o->transform.parent() ? o->transform.parent()->gameObject() : nullptr)
      if (o == target) over = target;
    if (auto* b = target->GetComponent<Button>()) b->SetHovered(over == target);
    const size_t n = target->components_.size();
    for (size_t i = 0; i < n && i < target->components_.size(); ++i) {
      Component* c = target->components_[i].get();
      if (c->isActiveAndEnabled()) Guard(c, "OnPointerUp", [&] { c->OnPointerUp(); });
    }
  };
  for (const PointerEvent& ev : events) {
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
      bool over = false;
      for (GameObject* o = PointerTarget(ev.screen); o && !over;
           o = o->transform.parent() ? o->transform.parent()->gameObject() : nullptr)
        over = o == target;
      if (!over && b->releaseOnExit) {
        pointersDown_.erase(it);
        release(target, ev.screen);
      } else {
        b->SetHovered(over);
      }
    } else if (ev.down) {
      GameObject* target = PointerTarget(ev.screen);
      pointersDown_[ev.pointer] = Ref<GameObject>(target);
      if (!target) continue;
      const size_t n = target->components_.size();
      for (size_t i = 0; i < n && i < target->components_.size(); ++i) {
        Component* c = target->components_[i].get();
        if (c->isActiveAndEnabled()) Guard(c, "OnPointerDown", [&] { c->OnPointerDown(); });
      }
    } else {
      auto it = pointersDown_.find(ev.pointer);
      if (it == pointersDown_.end()) continue;
      GameObject* target = it->second.get();
      pointersDown_.erase(it);
      if (target) release(target, ev.screen);
    }
  }
}

void Engine::Frame() {
  inFrame_ = true;
  const double now = clock_->Tick();
  Time::unscaledDeltaTime = static_cast<float>(now - Time::realtimeSinceStartup);
  Time::realtimeSinceStartup = now;
  Time::deltaTime = std::min(Time::unscaledDeltaTime, Time::kMaximumDeltaTime) * Time::timeScale;
  Time::time += Time::deltaTime;

  // 1. Services and input.
  for (size_t i = 0; i < services_.size(); ++i) services_[i]->BeginFrame();
  audio_->Pump(now);
  if (renderer_) renderer_->PollEvents(*this);
  std::vector<PointerEvent> pointer;
  Input::BeginFrame(pointer);
  DispatchPointer(pointer);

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
  RunEndOfFrame();
  // A parent destroyed earlier in the queue takes its children with it; their Refs read empty.
  for (size_t i = 0; i < destroyQueue_.size(); ++i)
    if (GameObject* o = destroyQueue_[i].get()) DestroyNow(o);
  destroyQueue_.clear();
  if (componentsDirty_) {
    std::erase(components_, nullptr);
    for (size_t i = 0; i < components_.size(); ++i) components_[i]->registryIndex_ = i;
    std::erase(colliders_, nullptr);
    std::erase(trails_, nullptr);
    std::erase(fixedUpdaters_, nullptr);
    componentsDirty_ = false;
  }
  if (!pendingLoad_.empty()) {
    const std::string name = std::move(pendingLoad_);
    pendingLoad_.clear();
    SwapScene(name);
  }
  ProcessAsyncLoads();
  Time::frameCount++;
  inFrame_ = false;
}

}  // namespace arrowsong
