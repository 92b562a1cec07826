// The engine's cost promises, checked by what they mean for the game: objects switched off cost
// the frame nothing and get no calls, a pass keeps registration order however objects come and
// go, and stopping routines one by one among thousands stops exactly those.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "app/harness.hpp"
#include "platform/core/log.hpp"
#include "platform/core/physics.hpp"
#include "platform/core/scene.hpp"

namespace arrowsong {
namespace {

std::vector<std::string>* gTrace = nullptr;

class Ticker : public Component {
 public:
  std::string label;
  std::function<void()> onUpdate;
  int updates = 0, fixedUpdates = 0;
  void Update() override {
    ++updates;
    if (gTrace) gTrace->push_back(label);
    if (onUpdate) onUpdate();
  }
  void FixedUpdate() override { ++fixedUpdates; }
};

class Sleeper : public Component {
 public:
  std::vector<int> woke;
  Routine Sleep(double seconds, int index) {
    co_await Wait::Seconds(seconds);
    woke.push_back(index);
  }
};

class EngineListsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gTrace = &trace;
    Debug::SetEcho(false);
    HarnessOptions o;
    o.installGame = false;
    h = std::make_unique<Harness>(std::move(o));
    SceneManager::Register("A", [](Scene& s) { s.CreateObject("rootA"); });
    h->engine().LoadSceneNow("A");
  }
  void TearDown() override {
    h.reset();
    gTrace = nullptr;
    Debug::SetEcho(true);
  }
  Ticker* MakeTicker(const std::string& label) {
    GameObject* o = GameObject::Create(label);
    auto* t = o->AddComponent<Ticker>();
    t->label = label;
    return t;
  }
  std::vector<std::string> trace;
  std::unique_ptr<Harness> h;
};

// A struck note: a body with a collider and a hook of every kind, switched off for good.
TEST_F(EngineListsTest, SwitchedOffObjectsLeaveEveryPassAndGetNoCalls) {
  const Engine::Listed before = h->engine().listed();
  std::vector<Ticker*> notes;
  for (int i = 0; i < 2000; ++i) {
    Ticker* t = MakeTicker("n" + std::to_string(i));
    t->gameObject()->AddComponent<Body>();
    t->gameObject()->AddComponent<Collider>();
    notes.push_back(t);
  }
  h->Frames(1);
  const Engine::Listed busy = h->engine().listed();
  EXPECT_EQ(busy.updaters, before.updaters + 2000);
  EXPECT_EQ(busy.fixedUpdaters, before.fixedUpdaters + 2000);
  EXPECT_EQ(busy.colliders, before.colliders + 2000);

  // Half switched off as objects, a quarter by their components.
  for (size_t i = 0; i < notes.size(); ++i) {
    if (i % 2 == 0) notes[i]->gameObject()->SetActive(false);
    if (i % 4 == 1) {
      notes[i]->SetEnabled(false);
      notes[i]->GetComponent<Collider>()->SetEnabled(false);
    }
  }
  for (Ticker* t : notes) t->updates = t->fixedUpdates = 0;
  trace.clear();
  h->Frames(3);
  const Engine::Listed after = h->engine().listed();
  EXPECT_EQ(after.updaters, before.updaters + 500);
  EXPECT_EQ(after.colliders, before.colliders + 500);
  // The object switched off keeps none of its components listed; a disabled Ticker on an active
  // object leaves only its own place.
  EXPECT_EQ(after.fixedUpdaters, before.fixedUpdaters + 500);
  for (size_t i = 0; i < notes.size(); ++i) {
    SCOPED_TRACE(i);
    const bool running = i % 2 == 1 && i % 4 != 1;
    EXPECT_EQ(notes[i]->updates, running ? 3 : 0);
    if (running)
      EXPECT_GT(notes[i]->fixedUpdates, 0);
    else
      EXPECT_EQ(notes[i]->fixedUpdates, 0);
  }
  // Destroyed ones leave too.
  for (Ticker* t : notes) GameObject::Destroy(t->gameObject());
  h->Frames(1);
  EXPECT_EQ(h->engine().listed().updaters, before.updaters);
  EXPECT_EQ(h->engine().listed().colliders, before.colliders);
}

TEST_F(EngineListsTest, PassesKeepRegistrationOrderAsObjectsComeAndGo) {
  Ticker* a = MakeTicker("a");
  Ticker* b = MakeTicker("b");
  Ticker* c = MakeTicker("c");
  Ticker* d = MakeTicker("d");
  h->Frames(1);
  trace.clear();
  b->gameObject()->SetActive(false);
  d->SetEnabled(false);
  h->Frames(1);
  EXPECT_EQ(trace, (std::vector<std::string>{"a", "c"}));
  trace.clear();
  d->SetEnabled(true);
  b->gameObject()->SetActive(true);
  h->Frames(1);
  EXPECT_EQ(trace, (std::vector<std::string>{"a", "b", "c", "d"}));

  // Switched during a pass: one behind the component running waits for the next frame, one
  // ahead of it runs in this frame, one switched off ahead of it does not.
  c->gameObject()->SetActive(false);
  a->gameObject()->SetActive(false);
  h->Frames(1);
  trace.clear();
  b->onUpdate = [&] {
    a->gameObject()->SetActive(true);
    c->gameObject()->SetActive(true);
    d->gameObject()->SetActive(false);
  };
  h->Frames(1);
  EXPECT_EQ(trace, (std::vector<std::string>{"b", "c"}));
  b->onUpdate = nullptr;
  trace.clear();
  d->gameObject()->SetActive(true);
  h->Frames(1);
  EXPECT_EQ(trace, (std::vector<std::string>{"a", "b", "c", "d"}));

  // One switching itself off and the next one on: the next one still runs in this frame, also
  // once the lists have been squeezed so no place is left for it.
  std::vector<Ticker*> more;
  for (int i = 0; i < 8; ++i) more.push_back(MakeTicker("m" + std::to_string(i)));
  h->Frames(1);
  c->gameObject()->SetActive(false);
  d->gameObject()->SetActive(false);
  for (Ticker* m : more) m->gameObject()->SetActive(false);
  h->Frames(2);
  trace.clear();
  b->onUpdate = [&] {
    b->gameObject()->SetActive(false);
    c->gameObject()->SetActive(true);
  };
  h->Frames(1);
  EXPECT_EQ(trace, (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(EngineListsTest, ManySwitchesKeepOrderAndCount) {
  // Objects switched off and on at random over many frames: every pass calls exactly the active
  // ones, in the order they were made.
  std::vector<Ticker*> all;
  for (int i = 0; i < 300; ++i) all.push_back(MakeTicker(std::to_string(i)));
  std::mt19937 rng(7);
  for (int frame = 0; frame < 40; ++frame) {
    for (int k = 0; k < 60; ++k) {
      Ticker* t = all[rng() % all.size()];
      if (rng() % 2)
        t->gameObject()->SetActive(!t->gameObject()->activeSelf());
      else
        t->SetEnabled(!t->enabled());
    }
    trace.clear();
    h->Frames(1);
    std::vector<std::string> expected;
    for (Ticker* t : all)
      if (t->isActiveAndEnabled()) expected.push_back(t->label);
    ASSERT_EQ(trace, expected) << "frame " << frame;
  }
}

TEST_F(EngineListsTest, StoppingRoutinesAmongThousandsStopsExactlyThose) {
  auto* s = GameObject::Create("s")->AddComponent<Sleeper>();
  constexpr int kCount = 20000;
  std::vector<uint64_t> ids;
  for (int i = 0; i < kCount; ++i) ids.push_back(s->StartRoutine(s->Sleep(0.5 + i % 7 * 0.1, i)));
  EXPECT_EQ(h->engine().pendingRoutines(), static_cast<size_t>(kCount));
  // Stop every third, in a shuffled order, and one twice.
  std::vector<int> stopped;
  for (int i = 0; i < kCount; i += 3) stopped.push_back(i);
  std::shuffle(stopped.begin(), stopped.end(), std::mt19937(11));
  for (int i : stopped) s->StopRoutine(ids[static_cast<size_t>(i)]);
  s->StopRoutine(ids[0]);
  EXPECT_EQ(h->engine().pendingRoutines(), static_cast<size_t>(kCount) - stopped.size());
  h->Seconds(1.5);
  std::vector<int> woke = s->woke;
  std::sort(woke.begin(), woke.end());
  std::vector<int> expected;
  for (int i = 0; i < kCount; ++i)
    if (i % 3 != 0) expected.push_back(i);
  EXPECT_EQ(woke, expected);
  EXPECT_EQ(h->engine().pendingRoutines(), 0u);

  // Ids of finished routines are stale: stopping them touches no routine started since.
  s->woke.clear();
  const uint64_t fresh = s->StartRoutine(s->Sleep(0.2, -1));
  for (uint64_t id : ids) s->StopRoutine(id);
  EXPECT_EQ(h->engine().pendingRoutines(), 1u);
  h->Seconds(0.5);
  EXPECT_EQ(s->woke, (std::vector<int>{-1}));
  s->StopRoutine(fresh);
  s->woke.clear();

  // Stopping all of many, with some already stopped one by one.
  for (int i = 0; i < 1000; ++i) ids[static_cast<size_t>(i)] = s->StartRoutine(s->Sleep(0.3, i));
  for (int i = 0; i < 1000; i += 2) s->StopRoutine(ids[static_cast<size_t>(i)]);
  s->StopAllRoutines();
  EXPECT_EQ(h->engine().pendingRoutines(), 0u);
  h->Seconds(0.5);
  EXPECT_TRUE(s->woke.empty());
}

}  // namespace
}  // namespace arrowsong
