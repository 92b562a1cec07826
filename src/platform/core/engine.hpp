#pragma once
// The engine: owns the scenes, the clocks, the routine scheduler and physics, and runs frames in a
// fixed order (input, physics steps, Start/Update, routines and delayed calls, render, end of
// frame).

#include <coroutine>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <queue>
#include <string>
#include <vector>

#include "platform/core/physics.hpp"
#include "platform/core/render_backend.hpp"
#include "platform/core/routine.hpp"
#include "platform/core/scene.hpp"
#include "platform/core/time.hpp"
#include "platform/media/audio_device.hpp"

namespace arrowsong {

struct PointerEvent;
class TrailRenderer;

// Something the frame loop drives once per frame, before the input step (service stand-ins deliver
// their events here, on the main thread).
class FrameService {
 public:
  virtual ~FrameService() = default;
  virtual void BeginFrame() = 0;
};

struct EngineOptions {
  std::unique_ptr<Clock> clock;             // default: a virtual clock at 60 frames a second
  std::unique_ptr<RenderBackend> renderer;  // default: none (headless)
  std::unique_ptr<AudioDevice> audio;       // default: the virtual device
};

class Engine {
 public:
  explicit Engine(EngineOptions options = {});
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // The running engine. There is one at a time.
  static Engine& Get();
  static bool Exists();

  void Frame();
  long frameCount() const { return Time::frameCount; }
  bool quitRequested() const { return quitRequested_; }
  void RequestQuit() { quitRequested_ = true; }

  // Loads a scene right away, outside the frame (start-up, tests).
  void LoadSceneNow(const std::string& name);

  Physics& physics() { return physics_; }
  RenderBackend* renderer() { return renderer_.get(); }
  AudioDevice& audio() { return *audio_; }
  void AddService(FrameService* service) { services_.push_back(service); }
  void RemoveService(FrameService* service);

  // Pointer dispatch: the topmost widget under the point, else the collider there.
  GameObject* PointerTarget(Vec2 screen) const;
  // A press and release on `target` with the pointer over it, as a tap makes (the keyboard's
  // and pad's choose).
  void Click(GameObject* target);

  // Statistics for benchmarks and the report.
  struct Stats {
    double schedulerSeconds = 0, physicsSeconds = 0, componentSeconds = 0;
    double serviceSeconds = 0;     // frame services (stand-ins, the autoplay bot) and input
    double endOfFrameSeconds = 0;  // end-of-frame waits, destroys, scene loads
    long physicsSteps = 0;
  };
  Stats& stats() { return stats_; }
  bool measureStats = false;

  // Exception boundary around one callback: logs a line naming the object, component and error.
  template <class F>
  static void Guard(const Component* c, const char* what, F&& f) {
    try {
      f();
    } catch (const std::exception& e) {
      ReportError(c, what, e.what());
    } catch (...) {
      ReportError(c, what, "unknown exception");
    }
  }
  static void ReportError(const Component* c, const char* what, const char* error);

  size_t pendingRoutines() const { return liveRoutines_; }

  // What the per-frame passes walk: components active and enabled whose type has the hook.
  struct Listed {
    size_t updaters = 0, fixedUpdaters = 0, colliders = 0, trails = 0;
  };
  Listed listed() const {
    return {updaters_.size(), fixedUpdaters_.size(), colliders_.size(), trails_.size()};
  }

 private:
  friend class GameObject;
  friend class Component;
  friend class SceneManager;
  friend class Collider;
  friend class Scene;
  friend class Physics;

  // Component bookkeeping. Per-frame passes walk lists of what is active and enabled, kept in
  // registration order, so objects switched off (struck notes, hidden panels) cost nothing.
  class ActiveList {
   public:
    explicit ActiveList(int id) : id_(id) {}
    void Add(Component* c);
    void Remove(Component* c);
    // Calls `visit` for every listed component registered before `registeredBefore`, in
    // registration order. One listed during the walk is visited if it comes after the component
    // being visited, as in a plain pass over the registry; one registered during it is not.
    template <class F>
    void Walk(uint64_t registeredBefore, F&& visit);
    size_t size() const { return entries_.size() - holes_; }
    void Clear();

   private:
    struct Entry {
      uint64_t seq;
      Component* component;  // null: a hole left by a removal, kept for its place
    };
    void Compact();
    int id_;
    std::vector<Entry> entries_;
    size_t holes_ = 0;
    bool walking_ = false;
    size_t cursor_ = 0;
  };
  enum ListId : uint8_t { kUpdateList, kFixedList, kColliderList, kTrailList, kListCount };
  void Register(Component* c);
  void Unregister(Component* c);
  void SyncListed(Component& c);
  void Activate(GameObject& root);    // Awake/OnEnable down a subtree that became active
  void Deactivate(GameObject& root);  // OnDisable down a subtree that became inactive
  void CallAwakeEnable(Component& c);
  void CallDisable(Component& c);
  void DestroyNow(GameObject* object);
  void DestroyComponentState(Component& c);
  bool building() const { return buildDepth_ > 0; }

  // Scenes.
  void SwapScene(const std::string& name);
  void ProcessAsyncLoads();

  // Routines.
  struct RoutineSlot {
    Routine::Handle handle;
    Component* owner = nullptr;
    uint32_t ownerIndex = 0;  // position in the owner's list, so a stop is O(1)
    uint32_t generation = 0;
    bool live = false;
    bool running = false;
    bool stopRequested = false;
  };
  struct FrameWait {
    uint64_t id;
    long frame;  // the frame in which the wait began
  };
  struct Due {
    double time;
    uint64_t seq;
    uint64_t id;  // routine id, or a delayed call id
    bool operator>(const Due& o) const { return time != o.time ? time > o.time : seq > o.seq; }
  };
  using DueQueue = std::priority_queue<Due, std::vector<Due>, std::greater<Due>>;
  struct DelayedCall {
    Ref<Component> target;
    std::string operation;
  };
  uint64_t StartRoutine(Component* owner, Routine routine);
  void StopRoutine(uint64_t id);
  void StopRoutinesOf(Component* owner);
  void Resume(uint64_t id);
  void Schedule(uint64_t id);
  RoutineSlot* Slot(uint64_t id);
  void RunRoutines();
  void RunEndOfFrame();
  void AddDelayedCall(Component* target, const std::string& operation, double seconds);
  void CancelDelayedCalls(Component* target);

  void RunStarts();
  Collider* ColliderUnder(Vec2 world);
  void RunPhysics();
  void RunUpdates();
  void DispatchPointer(const std::vector<PointerEvent>& events);
  void PointerDownOn(GameObject& target);
  void PointerUpOn(GameObject& target, bool over);

  std::unique_ptr<Clock> clock_;
  std::unique_ptr<RenderBackend> renderer_;
  std::unique_ptr<AudioDevice> audio_;
  std::vector<FrameService*> services_;
  Physics physics_;
  Stats stats_;
  double accumulator_ = 0;
  bool quitRequested_ = false;
  bool inFrame_ = false;
  int buildDepth_ = 0;

  std::map<std::string, SceneBuilder> builders_;
  std::unique_ptr<Scene> active_;
  std::unique_ptr<Scene> persistent_;
  std::string pendingLoad_;
  std::vector<std::shared_ptr<AsyncOperation>> asyncLoads_;

  uint64_t nextComponentSeq_ = 1;
  ActiveList updaters_{kUpdateList};
  ActiveList fixedUpdaters_{kFixedList};
  ActiveList colliders_{kColliderList};
  ActiveList trails_{kTrailList};
  // Components that became active before their first Start, with their registration order.
  std::vector<std::pair<uint64_t, Ref<Component>>> startQueue_;
  std::vector<Ref<GameObject>> destroyQueue_;
  struct DelayedDestroy {
    double time;
    uint64_t seq;
    Ref<GameObject> object;
    bool operator>(const DelayedDestroy& o) const {
      return time != o.time ? time > o.time : seq > o.seq;
    }
  };
  std::priority_queue<DelayedDestroy, std::vector<DelayedDestroy>, std::greater<DelayedDestroy>>
      delayedDestroys_;
  // What each held pointer went down on: every finger is its own pointer.
  std::map<int64_t, Ref<GameObject>> pointersDown_;
  std::map<int64_t, float> pointerDownY_;  // where each held pointer went down (screen)
  bool HandOffToList(int64_t pointer, GameObject& target, float screenY);

  std::vector<RoutineSlot> slots_;
  std::vector<uint32_t> freeSlots_;
  size_t liveRoutines_ = 0;
  uint64_t seq_ = 0;
  DueQueue gameQueue_, realQueue_;
  std::vector<FrameWait> nextFrame_;
  std::vector<uint64_t> endOfFrame_;
  std::vector<FrameWait> untilWaits_;
  std::map<uint64_t, DelayedCall> delayedCalls_;
  uint64_t nextDelayedId_ = 1;

  static inline Engine* current_ = nullptr;
};

// A component's routines are tagged ids: the high bit marks a delayed call in the due queues.
inline constexpr uint64_t kDelayedCallBit = 1ull << 63;

}  // namespace arrowsong
