#include "platform/core/prewarm.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace arrowsong {
namespace {

std::shared_ptr<AnimatorController> Character(const std::string& name, int framesPerState) {
  auto controller = std::make_shared<AnimatorController>();
  for (const char* state : {"idle", "sing"}) {
    AnimationClip clip;
    clip.name = state;
    for (int k = 0; k < framesPerState; ++k)
      clip.frames.push_back(std::make_shared<SpriteAsset>(
          name + " " + state + " " + std::to_string(k), 4, 4, 1, [] { return Image32{}; }));
    clip.frames.push_back(nullptr);  // a gap in a clip is skipped
    controller->states.push_back(clip);
  }
  return controller;
}

// Each frame made costs 0.8 ms on a clock of the test's own.
struct Maker {
  double clock = 0;
  std::vector<std::string> made;
  double Now() const { return clock; }
  void Make(const SpriteAsset& frame) {
    made.push_back(frame.name);
    clock += 0.0008;
  }
  // One frame's share of the queue.
  size_t Frame(PrewarmQueue& queue) {
    const size_t before = made.size();
    queue.MakeSome([this] { return Now(); }, [this](const SpriteAsset& f) { Make(f); });
    return made.size() - before;
  }
};

TEST(PrewarmQueueTest, SpreadsAControllersFramesOverFramesWithinTheBudget) {
  PrewarmQueue queue;
  Maker maker;
  queue.Add(Character("drummer", 3));
  queue.Add(Character("drummer", 3));  // a second controller: its own frames
  std::vector<size_t> perFrame;
  while (!queue.empty()) perFrame.push_back(maker.Frame(queue));
  // 2 ms a frame at 0.8 ms a picture: three a frame, twelve pictures in four frames, in order.
  EXPECT_EQ(perFrame, (std::vector<size_t>{3, 3, 3, 3}));
  ASSERT_EQ(maker.made.size(), 12u);
  EXPECT_EQ(maker.made.front(), "drummer idle 0");
  EXPECT_EQ(maker.made[3], "drummer sing 0");
  EXPECT_EQ(maker.Frame(queue), 0u);  // nothing left: nothing made
}

TEST(PrewarmQueueTest, MakesOneEvenPastTheBudgetSoTheQueueAlwaysEnds) {
  PrewarmQueue queue;
  queue.Add(Character("slow", 2));
  Maker maker;
  std::vector<size_t> perFrame;
  while (!queue.empty()) {
    size_t made = 0;
    queue.MakeSome([&] { return maker.Now(); },
                   [&](const SpriteAsset& f) {
                     maker.Make(f);
                     maker.clock += 1;  // far over any frame's budget
                     ++made;
                   });
    perFrame.push_back(made);
  }
  EXPECT_EQ(perFrame, (std::vector<size_t>{1, 1, 1, 1}));
}

TEST(PrewarmQueueTest, AControllerIsQueuedOnceUntilThePicturesAreForgotten) {
  PrewarmQueue queue;
  Maker maker;
  const auto singer = Character("singer", 1);
  queue.Add(singer);
  while (!queue.empty()) maker.Frame(queue);
  queue.Add(singer);
  EXPECT_TRUE(queue.empty());
  queue.Forget();
  queue.Add(singer);
  while (!queue.empty()) maker.Frame(queue);
  EXPECT_EQ(maker.made, (std::vector<std::string>{"singer idle 0", "singer sing 0", "singer idle 0",
                                                  "singer sing 0"}));
}

}  // namespace
}  // namespace arrowsong
