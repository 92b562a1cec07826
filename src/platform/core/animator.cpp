/*
 * Plays sprite clips as a small state machine: parameters and finished clips pick the state, and
 * the time spent in it picks the frame. Play, the parameter setters and Update change state
 * through Enter, which restarts the state's clock and shows its first frame at once. Update
 * advances that clock, lets a finished clip hand over to its successor, and otherwise tries the
 * parameter transitions.
 */
#include "platform/core/animator.hpp"

#include <algorithm>
#include <stdexcept>

#include "platform/core/log.hpp"
#include "platform/core/time.hpp"
#include "platform/core/ui.hpp"

namespace arrowsong {

const AnimationClip* AnimatorController::Find(const std::string& state) const {
  for (const AnimationClip& c : states)
    if (c.name == state) return &c;
  return nullptr;
}

void Animator::Start() {
  if (current_.empty() && controller) Enter(controller->defaultState);
}

// The request is recorded before it is checked, so a refused state still shows up in lastPlayed
// and the history. Without a controller the name is accepted unchecked.
void Animator::Play(const std::string& state) {
  lastPlayed_ = state;
  history_.push_back(state);
  // Only the latest 256 requests are kept, which also caps what playCount can return.
  if (history_.size() > 256) history_.erase(history_.begin());
  if (controller && !controller->Find(state)) {
    // As with a missing clip in any animation system: say so and keep the current state.
    Debug::LogWarning("animator " + controller->name + " has no state \"" + state + "\"");
    return;
  }
  Enter(state);
}

int Animator::playCount(const std::string& state) const {
  return static_cast<int>(std::count(history_.begin(), history_.end(), state));
}

void Animator::SetBool(const std::string& name, bool value) {
  bools_[name] = value;
  CheckTransitions();
}

void Animator::SetFloat(const std::string& name, float value) {
  floats_[name] = value;
  CheckTransitions();
}

bool Animator::GetBool(const std::string& name) const {
  auto it = bools_.find(name);
  return it != bools_.end() && it->second;
}

float Animator::GetFloat(const std::string& name) const {
  if (auto it = floats_.find(name); it != floats_.end()) return it->second;
  if (controller)
    if (auto d = controller->floatDefaults.find(name); d != controller->floatDefaults.end())
      return d->second;
  return 0;
}

void Animator::Enter(const std::string& state) {
  current_ = state;
  stateTime_ = 0;
  ApplyFrame();
}

int Animator::frameIndex() const {
  const AnimationClip* clip = controller ? controller->Find(current_) : nullptr;
  if (!clip || clip->frames.empty()) return 0;
  const int n = static_cast<int>(clip->frames.size());
  const int f = static_cast<int>(stateTime_ * clip->framesPerSecond);
  // At 12 frames a second, 0.5 s gives f = 6; with four frames a loop shows 6 % 4 = 2, while a
  // non-looping clip holds frame 3.
  return clip->loop ? f % n : std::min(f, n - 1);
}

void Animator::ApplyFrame() {
  const AnimationClip* clip = controller ? controller->Find(current_) : nullptr;
  if (!clip || clip->frames.empty()) return;
  const Sprite& frame = clip->frames[static_cast<size_t>(frameIndex())];
  if (auto* sr = GetComponent<SpriteRenderer>()) sr->sprite = frame;
  if (auto* img = GetComponent<Image>()) img->sprite = frame;
}

void Animator::CheckTransitions() {
  if (!controller) return;
  for (const AnimatorTransition& t : controller->transitions) {
    // Skipping moves into the current state keeps a condition that stays true from restarting the
    // clip on each check.
    if ((!t.from.empty() && t.from != current_) || t.to == current_) continue;
    bool holds = false;
    switch (t.condition) {
      case AnimatorTransition::Condition::BoolEquals:
        holds = GetBool(t.parameter) == t.value;
        break;
      case AnimatorTransition::Condition::FloatBelow:
        holds = GetFloat(t.parameter) < t.threshold;
        break;
      case AnimatorTransition::Condition::FloatAtLeast:
        holds = GetFloat(t.parameter) >= t.threshold;
        break;
    }
    // The first transition that holds wins, so their order in the controller is their priority.
    if (holds) {
      Enter(t.to);
      return;
    }
  }
}

void Animator::Update() {
  if (!controller) return;
  stateTime_ += Time::deltaTime;
  const AnimationClip* clip = controller->Find(current_);
  if (clip && !clip->loop && !clip->next.empty() && stateTime_ >= clip->length()) {
    Enter(clip->next);
    return;
  }
  CheckTransitions();
  ApplyFrame();
}

}  // namespace arrowsong
