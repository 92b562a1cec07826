// A component made by a routine is stepped by the very next frame's physics, not one frame late.

#include <gtest/gtest.h>

#include "app/harness.hpp"
#include "platform/core/routine.hpp"

namespace arrowsong {
namespace {

class StepCounter : public Component {
 public:
  int steps = 0;
  bool startedBeforeFirstStep = false;
  bool started = false;
  void Start() override { started = true; }
  void FixedUpdate() override {
    if (steps == 0) startedBeforeFirstStep = started;
    ++steps;
  }
};

class Spawner : public Component {
 public:
  StepCounter* made = nullptr;
  Routine MakeAfter(double seconds) {
    co_await Wait::Seconds(seconds);
    made = GameObject::Create("made")->AddComponent<StepCounter>();
  }
};

TEST(EngineStart, ComponentMadeByRoutineIsSteppedInTheNextFrame) {
  HarnessOptions o;
  o.installGame = false;
  Harness h(std::move(o));
  SceneManager::Register("S", [](Scene& s) { s.CreateObject("spawner"); });
  h.engine().LoadSceneNow("S");
  auto* spawner = GameObject::Find("spawner")->AddComponent<Spawner>();
  spawner->StartRoutine(spawner->MakeAfter(0.1));
  ASSERT_TRUE(h.RunUntil([&] { return spawner->made != nullptr; }, 1.0));
  h.Frames(1);
  // One frame of 1/60 s holds four steps of 1/240 s.
  EXPECT_EQ(spawner->made->steps, 4);
  EXPECT_TRUE(spawner->made->startedBeforeFirstStep);
}

// A type that inherits its FixedUpdate is stepped too, and so is a clone of one.
class InheritsStep : public StepCounter {};

TEST(EngineStart, InheritedAndClonedFixedUpdatesAreStepped) {
  HarnessOptions o;
  o.installGame = false;
  Harness h(std::move(o));
  SceneManager::Register("S", [](Scene& s) { s.CreateObject("root"); });
  h.engine().LoadSceneNow("S");
  GameObject* a = GameObject::Create("a");
  auto* inherited = a->AddComponent<InheritsStep>();
  GameObject* b = GameObject::Instantiate(*a);
  h.Frames(2);  // the first frame has no time to step
  EXPECT_EQ(inherited->steps, 4);
  EXPECT_EQ(b->GetComponent<InheritsStep>()->steps, 4);
}

}  // namespace
}  // namespace arrowsong
