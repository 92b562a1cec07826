// The engine's contract with the game: frame order, routine waits, references, scenes, failures.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/harnesses.hpp"
#include "app/harness.hpp"
#include "platform/core/log.hpp"
#include "platform/core/physics.hpp"
#include "platform/core/scene.hpp"
#include "platform/core/ui.hpp"

namespace arrowsong {
namespace {

// Runs the engine through a Harness with no game installed and checks what a frame does to
// objects, components, routines, references, scenes and triggers. The EngineTest fixture points
// gTrace at its own vector, and Recorder's hooks append "label.Hook" strings there, so a test can
// compare the whole order of calls. Other probe components keep their own logs or counters. A test
// sets up objects, steps time with Frames or Seconds, then looks at the trace, those logs, the
// Debug records or the engine's counts. Effects put off to the end of a frame, such as destruction
// and scene loads, need a frame to run before they can be checked.
std::vector<std::string>* gTrace = nullptr;
// Drops the entry while gTrace is null, so a hook that runs outside a test's span writes nowhere.
void Trace(const std::string& s) {
  if (gTrace) gTrace->push_back(s);
}

class Recorder : public Component {
 public:
  // On an active object Awake and OnEnable run inside AddComponent, before a caller can change
  // this, so those two are recorded under "r" and later hooks under the new label.
  std::string label = "r";
  void Awake() override { Trace(label + ".Awake"); }
  void OnEnable() override { Trace(label + ".OnEnable"); }
  void Start() override { Trace(label + ".Start"); }
  void Update() override { Trace(label + ".Update"); }
  void OnDisable() override { Trace(label + ".OnDisable"); }
  void OnDestroy() override { Trace(label + ".OnDestroy"); }
};

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set before the harness exists, so hooks are recorded from the first object on.
    gTrace = &trace;
    ResetSharedState();
    HarnessOptions o;
    o.installGame = false;
    h = std::make_unique<Harness>(std::move(o));
    SceneManager::Register("A", [](Scene& s) { s.CreateObject("rootA"); });
    SceneManager::Register("B", [](Scene& s) { s.CreateObject("rootB"); });
    // Both scenes are registered by now, and A is loaded at once rather than at a frame's end, so
    // each test starts inside A.
    h->engine().LoadSceneNow("A");
  }
  void TearDown() override {
    // The harness goes first, while gTrace still points at a live vector: hooks that run as the
    // engine is torn down may still write to it.
    h.reset();
    gTrace = nullptr;
    ResetSharedState(false);
  }
  std::vector<std::string> trace;
  std::unique_ptr<Harness> h;
};

// Awake and OnEnable are expected straight from AddComponent, with no frame run. Two frames then
// give one Start, ahead of the first Update, and two Updates. A destroyed object still gets its
// Update in the frame that ends it, followed by OnDisable and OnDestroy.
TEST_F(EngineTest, HooksRunInFrameOrderAndDestroyIsDeferred) {
  GameObject* o = GameObject::Create("o");
  o->AddComponent<Recorder>();
  EXPECT_EQ(trace, (std::vector<std::string>{"r.Awake", "r.OnEnable"}));
  h->Frames(2);
  EXPECT_EQ(trace,
            (std::vector<std::string>{"r.Awake", "r.OnEnable", "r.Start", "r.Update", "r.Update"}));

  trace.clear();
  Ref<GameObject> ref(o);
  GameObject::Destroy(o);
  EXPECT_TRUE(ref) << "the object lives until the end of the frame";
  h->Frames(1);
  EXPECT_EQ(trace, (std::vector<std::string>{"r.Update", "r.OnDisable", "r.OnDestroy"}));
  EXPECT_FALSE(ref);
}

// The child is active itself but its parent is not, so even Awake is held back. Switching the
// parent on delivers Awake and OnEnable within the SetActive call, which is why no frame runs
// before the trace is compared.
TEST_F(EngineTest, InactiveObjectsGetNoCallsUntilActivated) {
  GameObject* parent = GameObject::Create("p");
  parent->SetActive(false);
  GameObject* child = GameObject::Create("c", &parent->transform);
  child->AddComponent<Recorder>();
  h->Frames(2);
  EXPECT_TRUE(trace.empty());
  EXPECT_TRUE(child->activeSelf());
  EXPECT_FALSE(child->activeInHierarchy());
  parent->SetActive(true);
  EXPECT_EQ(trace, (std::vector<std::string>{"r.Awake", "r.OnEnable"}));
  parent->SetActive(false);
  EXPECT_EQ(trace.back(), "r.OnDisable");
}

TEST_F(EngineTest, SceneLoadHappensAtEndOfFrameAndKeepsSurvivors) {
  GameObject* keep = GameObject::Create("keeper");
  keep->AddComponent<Recorder>()->label = "k";
  GameObject::DontDestroyOnLoad(keep);
  GameObject* gone = GameObject::Create("gone");
  Ref<GameObject> goneRef(gone);
  // This is a request: A stays the active scene until the frame below has run. The swap then
  // removes rootA and "gone" and clears references to them, while the object marked with
  // DontDestroyOnLoad can still be found.
  SceneManager::LoadScene("B");
  EXPECT_EQ(h->ActiveScene(), "A");
  h->Frames(1);
  EXPECT_EQ(h->ActiveScene(), "B");
  EXPECT_FALSE(goneRef);
  EXPECT_NE(GameObject::Find("keeper"), nullptr);
  EXPECT_NE(GameObject::Find("rootB"), nullptr);
  EXPECT_EQ(GameObject::Find("rootA"), nullptr);
}

TEST_F(EngineTest, AsyncLoadHoldsAtNinetyPercentUntilAllowed) {
  auto op = SceneManager::LoadSceneAsync("B");
  // Cleared before any frame runs, so the load cannot switch to B first. Progress then stays at
  // 0.9 however many frames pass, and one frame after the flag is set again the load is done.
  op->allowSceneActivation = false;
  h->Frames(5);
  EXPECT_FLOAT_EQ(op->progress, 0.9f);
  EXPECT_FALSE(op->isDone);
  EXPECT_EQ(h->ActiveScene(), "A");
  op->allowSceneActivation = true;
  h->Frames(1);
  EXPECT_TRUE(op->isDone);
  EXPECT_EQ(h->ActiveScene(), "B");
}

class Waiter : public Component {
 public:
  std::vector<std::pair<std::string, long>> log;
  // Both parameters are taken by value because a coroutine outlives the call that starts it:
  // references to the caller's temporaries would dangle after the first wait. Each log entry pairs
  // a tag with the frame number, so the length of a wait is the difference between two entries.
  Routine Run(WaitFor wait, std::string tag) {
    log.push_back({tag + " start", Time::frameCount});
    co_await std::move(wait);
    log.push_back({tag + " done", Time::frameCount});
  }
  Routine Thrower() {
    co_await Wait::NextFrame();
    throw std::runtime_error("boom");
  }
};

// The condition in the "until" case captures nothing and is built before its start frame is known,
// so it reads its target from this global, set afresh for each case.
long gUntilFrame = 0;

TEST_F(EngineTest, RoutineWaitRules) {
  struct Case {
    std::string name;
    std::function<WaitFor()> wait;
    float timeScale;
    long framesToResume;  // frames run after the start, the resuming one included; -1: never
  };
  // Frames are 1/60 s of real time.
  const std::vector<Case> cases = {
      {"next frame", [] { return Wait::NextFrame(); }, 1, 1},
      {"zero seconds is next frame", [] { return Wait::Seconds(0); }, 1, 1},
      {"negative real seconds is next frame", [] { return Wait::RealSeconds(-1); }, 1, 1},
      {"game seconds resume on the first frame at or after due", [] { return Wait::Seconds(0.5); },
       1, 30},
      {"game seconds, not a frame early", [] { return Wait::Seconds(0.49); }, 1, 30},
      {"game time stops at scale 0", [] { return Wait::Seconds(0.5); }, 0, -1},
      {"game time at half scale", [] { return Wait::Seconds(0.5); }, 0.5f, 60},
      {"real time runs at scale 0", [] { return Wait::RealSeconds(0.5); }, 0, 30},
      {"until is tested once per frame",
       [] { return Wait::Until([] { return Time::frameCount >= gUntilFrame; }); }, 1, 5},
  };
  // Due times round up to whole frames: 0.49 s is 29.4 frames of 1/60 s, so it resumes on the
  // 30th, the same as 0.5 s. At half scale 0.5 s of game time takes 1 s of real time, which is 60
  // frames.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameObject* o = GameObject::Create("w");
    auto* w = o->AddComponent<Waiter>();
    // A harness's first frame has no elapsed time, so one is spent before the count starts;
    // otherwise the first case would measure differently from the rest.
    h->Frames(1);
    Time::timeScale = c.timeScale;
    const long startFrame = Time::frameCount;
    gUntilFrame = startFrame + 4;
    w->StartRoutine(w->Run(c.wait(), "r"));
    ASSERT_EQ(w->log.size(), 1u) << "runs synchronously to its first wait";
    // 120 frames are twice the longest finite wait in the table, so a routine that should stay
    // asleep has had ample time to wake, and the loop still ends.
    for (int i = 0; i < 120 && w->log.size() < 2; ++i) h->Frames(1);
    if (c.framesToResume < 0) {
      EXPECT_EQ(w->log.size(), 1u);
    } else {
      ASSERT_EQ(w->log.size(), 2u);
      // The first frame run after the start still carries the number startFrame, hence the + 1.
      // For the "until" case the target is startFrame + 4, which gives 4 + 1 = 5 frames.
      EXPECT_EQ(w->log[1].second - startFrame + 1, c.framesToResume);
    }
    // The time scale is shared by all cases, so it goes back to 1 before the next one. Destroying
    // the owner also drops a routine that is still waiting, as in the case at scale 0.
    Time::timeScale = 1;
    GameObject::Destroy(o);
    h->Frames(1);
  }
}

TEST_F(EngineTest, DestroyedOwnersRoutinesNeverResume) {
  GameObject* o = GameObject::Create("w");
  auto* w = o->AddComponent<Waiter>();
  w->StartRoutine(w->Run(Wait::Seconds(0.1), "r"));
  EXPECT_EQ(h->engine().pendingRoutines(), 1u);
  GameObject::Destroy(o);
  // 30 frames are 0.5 s, well past the 0.1 s wait. The component is gone by then, so the check
  // asks the engine's count and does not touch w.
  h->Frames(30);
  EXPECT_EQ(h->engine().pendingRoutines(), 0u);
}

TEST_F(EngineTest, FailureEndsOnlyTheFailingCallback) {
  class Bad : public Component {
   public:
    void Update() override { throw std::out_of_range("index 7 past the end"); }
  };
  GameObject* o = GameObject::Create("bad");
  o->AddComponent<Bad>();
  auto* w = o->AddComponent<Waiter>();
  // Added after Bad, so its Update comes behind the one that throws; its three calls show that the
  // exception did not cut the pass short.
  o->AddComponent<Recorder>();
  w->StartRoutine(w->Thrower());
  h->Frames(3);
  EXPECT_EQ(std::count(trace.begin(), trace.end(), "r.Update"), 3)
      << "the next callback still runs";
  EXPECT_TRUE(Debug::Contains("bad (Bad) Update: index 7 past the end"));
  // The routine throws after its wait, in a later frame, so the engine and not the caller of
  // StartRoutine has to catch it. The line names object, component type and kind of callback, and
  // the failed routine no longer counts as pending.
  EXPECT_TRUE(Debug::Contains("bad (Waiter) routine: boom"));
  EXPECT_EQ(h->engine().pendingRoutines(), 0u);
}

// An unset or expired reference fails like any other error: one line naming the referenced type,
// and the frame loop goes on.
TEST_F(EngineTest, DereferencingAnEmptyRefIsAnErrorOfItsCallbackOnly) {
  class Probe : public Component {
   public:
    Ref<Text> label;
    Ref<GameObject> gone;
    int updates = 0;
    void Update() override {
      // Counted before the failing access, so the total shows that Update was called in each frame
      // although none of the calls finished.
      ++updates;
      label->text = "never";
    }
    void Start() override { (*gone).SetActive(false); }
  };
  Ref<GameObject> target = GameObject::Create("target");
  GameObject::Destroy(target.get());
  // Destroy is deferred, so the reference empties once this frame has ended.
  h->Frames(1);
  ASSERT_FALSE(target);
  GameObject* o = GameObject::Create("probe");
  auto* probe = o->AddComponent<Probe>();
  // Set before the probe's first frame, because Start runs there and must find an expired
  // reference rather than one that was never set.
  probe->gone = target;
  o->AddComponent<Recorder>();
  h->Frames(3);
  EXPECT_EQ(probe->updates, 3);
  EXPECT_EQ(std::count(trace.begin(), trace.end(), "r.Update"), 3);
  int updateLines = 0, startLines = 0;
  for (const LogEntry& e : Debug::Records()) {
    if (e.level != LogLevel::Error) continue;
    // The comparison adds 1 on an exact match and 0 otherwise. Start fails once and does not keep
    // Update from running, hence one line against three.
    updateLines += e.text == "probe (Probe) Update: empty reference to Text";
    startLines += e.text == "probe (Probe) Start: empty reference to GameObject";
  }
  EXPECT_EQ(updateLines, 3) << "one line a frame";
  EXPECT_EQ(startLines, 1) << "an object gone counts as empty";
  EXPECT_THROW(*Ref<Text>(), EmptyReference);
  EXPECT_EQ(Ref<Text>().get(), nullptr) << "get() still tests without throwing";
}

TEST_F(EngineTest, InstantiateClonesComponentsAndRemapsInternalRefs) {
  class Holder : public Component {
   public:
    Ref<GameObject> child;
    int value = 0;
    // A copied Holder would still refer to the template's own child. Remap swaps that for the
    // matching object in the clone, so a component that holds references within its hierarchy has
    // to name them here.
    void RemapReferences(const CloneMap& map) override { map.Remap(child); }
  };
  GameObject* tmpl = GameObject::Create("note");
  tmpl->transform.localPosition = {1, 2, 0};
  GameObject* trail = GameObject::Create("trail", &tmpl->transform);
  trail->SetActive(false);
  auto* holder = tmpl->AddComponent<Holder>();
  holder->child = trail;
  holder->value = 7;
  tmpl->SetActive(false);

  GameObject* parent = GameObject::Create("parent");
  parent->transform.localPosition = {10, 0, 0};
  GameObject* clone = GameObject::Instantiate(*tmpl, &parent->transform);
  EXPECT_FALSE(clone->activeSelf()) << "inactive as the template is";
  auto* h2 = clone->GetComponent<Holder>();
  ASSERT_NE(h2, nullptr);
  EXPECT_EQ(h2->value, 7);
  EXPECT_EQ(h2->child.get(), clone->transform.Find("trail")->gameObject());
  // The template's local position (1, 2, 0) is kept under a parent at (10, 0, 0), giving (11, 2,
  // 0) in the world. With true as the third argument the world position is kept instead, so the
  // second clone stays at (1, 2, 0).
  EXPECT_EQ(clone->transform.position(), (Vec3{11, 2, 0}));
  GameObject* kept = GameObject::Instantiate(*tmpl, &parent->transform, true);
  EXPECT_EQ(kept->transform.position(), (Vec3{1, 2, 0}));
}

TEST_F(EngineTest, InvokeCallsRegisteredOperationInGameTime) {
  class Inv : public Component {
   public:
    int calls = 0;
    void Ping() { ++calls; }
  };
  // Invoke finds an operation by its name, so it must be registered for the type first; an unknown
  // name throws at the call and not when the delay is over. The 0.25 s delay falls between the
  // checks at 0.2 s and 0.3 s.
  Component::RegisterOperation<Inv>("Ping", &Inv::Ping);
  auto* c = GameObject::Create("i")->AddComponent<Inv>();
  c->Invoke("Ping", 0.25f);
  h->Seconds(0.2);
  EXPECT_EQ(c->calls, 0);
  h->Seconds(0.1);
  EXPECT_EQ(c->calls, 1);
  EXPECT_THROW(c->Invoke("Nope", 1), std::invalid_argument);
}

class TriggerLog : public Component {
 public:
  std::vector<std::string> events;
  void OnTriggerEnter(Collider& other) override {
    events.push_back("enter " + other.gameObject()->name);
  }
  void OnTriggerExit(Collider& other) override {
    // Reads the other object's name, so an exit has to be reported while that object still exists,
    // also when its destruction is the cause.
    events.push_back("exit " + other.gameObject()->name);
  }
};

class Faller : public Component {
 public:
  float speed = 0;
  void FixedUpdate() override { transform().localPosition.y -= speed * Time::deltaTime; }
};

TEST_F(EngineTest, TriggersEnterAndLeaveIncludingDisable) {
  GameObject* receptor = GameObject::Create("receptor");
  auto* rc = receptor->AddComponent<Collider>();
  rc->isTrigger = true;
  rc->size = {10, 10};
  auto* log = receptor->AddComponent<TriggerLog>();

  GameObject* note = GameObject::Create("note");
  note->transform.localPosition = {0, 30, 0};
  note->AddComponent<Collider>()->size = {10, 10};
  // The body makes this a moving collider; two triggers without one do not report each other, as
  // the next test shows.
  note->AddComponent<Body>();
  auto* f = note->AddComponent<Faller>();
  f->speed = 60;  // enters after (30-10)/60 = 0.333 s, leaves after 40/60 = 0.667 s

  // The note is near y = 12 here, still more than 10 from the receptor. After 0.40 s it is near 6
  // and overlaps, and after 0.80 s near -18, past the far side.
  h->Seconds(0.30);
  EXPECT_TRUE(log->events.empty());
  h->Seconds(0.10);
  EXPECT_EQ(log->events, (std::vector<std::string>{"enter note"}));
  h->Seconds(0.40);
  EXPECT_EQ(log->events, (std::vector<std::string>{"enter note", "exit note"}));

  // Disabling a collider ends its contact.
  note->transform.localPosition = {0, 0, 0};
  f->speed = 0;
  h->Frames(1);
  ASSERT_EQ(log->events.back(), "enter note");
  note->GetComponent<Collider>()->SetEnabled(false);
  h->Frames(1);
  EXPECT_EQ(log->events.back(), "exit note");
  // Destroying the other side ends it too, while both still exist.
  note->GetComponent<Collider>()->SetEnabled(true);
  h->Frames(1);
  GameObject::Destroy(note);
  h->Frames(1);
  EXPECT_EQ(log->events.back(), "exit note");
}

// Both triggers lie at the same position, so they overlap, yet neither has a Body and no event is
// expected.
TEST_F(EngineTest, StaticTriggersNeverTouchEachOther) {
  for (const char* name : {"t1", "t2"}) {
    auto* c = GameObject::Create(name)->AddComponent<Collider>();
    c->isTrigger = true;
  }
  auto* log = GameObject::Find("t1")->AddComponent<TriggerLog>();
  h->Frames(3);
  EXPECT_TRUE(log->events.empty());
}

TEST_F(EngineTest, SortAndSweepFindsTheSamePairsAsAllPairs) {
  std::vector<TriggerLog*> logs;
  for (int i = 0; i < 20; ++i) {
    GameObject* t = GameObject::Create("t" + std::to_string(i));
    // Fixed arithmetic scatters the boxes the same way on every run. A trigger of size 8 and a box
    // of size 5 overlap when their centres are less than 6.5 apart on both axes: trigger 1 at (37,
    // 11) and box 14 at (32, 8) do.
    t->transform.localPosition = {static_cast<float>((i * 37) % 50),
                                  static_cast<float>((i * 11) % 30), 0};
    auto* c = t->AddComponent<Collider>();
    c->isTrigger = true;
    c->size = {8, 8};
    logs.push_back(t->AddComponent<TriggerLog>());
  }
  for (int i = 0; i < 30; ++i) {
    GameObject* b = GameObject::Create("b" + std::to_string(i));
    b->transform.localPosition = {static_cast<float>((i * 13) % 50),
                                  static_cast<float>((i * 7) % 30), 0};
    b->AddComponent<Collider>()->size = {5, 5};
    b->AddComponent<Body>();
  }
  h->Frames(2);  // the first frame has no elapsed time, so no physics step
  std::vector<std::vector<std::string>> sweep;
  for (auto* l : logs) sweep.push_back(l->events);
  // Forgets the current contacts, so the second method reports every pair as a new enter. The logs
  // are emptied after this call, which keeps anything it might report out of the second run.
  h->engine().physics().Clear();
  for (auto* l : logs) l->events.clear();
  h->engine().physics().set_method(Physics::Method::AllPairs);
  h->Frames(1);
  size_t total = 0;
  for (size_t i = 0; i < logs.size(); ++i) {
    EXPECT_EQ(logs[i]->events, sweep[i]);
    total += sweep[i].size();
  }
  // Two empty results would also be equal, so at least one pair must have been found.
  EXPECT_GT(total, 0u);
}

}  // namespace
}  // namespace arrowsong
