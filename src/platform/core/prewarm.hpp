#pragma once
// Animation frames made ready ahead of their first use, a few each frame within a small budget:
// making a stage's characters whole at once holds one frame up for tens of milliseconds (more
// on a phone's browser), and a character's first sing mid-song should cost no frame either. A
// back end still makes a picture its frame draws when it draws it, so the order never shows.

#include <deque>
#include <memory>
#include <set>
#include <vector>

#include "platform/core/animator.hpp"
#include "platform/core/sprite.hpp"

namespace arrowsong {

// What a frame may spend making animation frames ahead of their first use.
constexpr double kPrewarmSecondsPerFrame = 0.002;

// Pictures of a scene still to come, made ready while this one shows (a loading panel's wait, so
// the next scene's first frame does not paint them all at once): while the object that carries
// it is active, the frame hands them to the back end's queue.
class PicturesAhead : public Component {
 public:
  std::vector<std::shared_ptr<const AnimatorController>> animations;
};

class PrewarmQueue {
 public:
  // Queues every frame of a controller the first time it is seen.
  void Add(const std::shared_ptr<const AnimatorController>& controller) {
    if (!seen_.insert(controller).second) return;
    for (const AnimationClip& clip : controller->states)
      for (const Sprite& frame : clip.frames)
        if (frame) queue_.push_back(frame);
  }

  // After the back end has dropped its pictures: controllers seen again are queued again.
  void Forget() { seen_.clear(); }

  bool empty() const { return queue_.empty(); }

  // Hands queued frames to `make` (one at least) until `now()` reaches the frame's budget.
  template <class Now, class Make>
  void MakeSome(Now&& now, Make&& make, double budgetSeconds = kPrewarmSecondsPerFrame) {
    if (queue_.empty()) return;
    const double until = now() + budgetSeconds;
    do {
      const Sprite frame = std::move(queue_.front());
      queue_.pop_front();
      make(*frame);
    } while (!queue_.empty() && now() < until);
  }

 private:
  std::set<std::shared_ptr<const AnimatorController>> seen_;
  std::deque<Sprite> queue_;
};

}  // namespace arrowsong
