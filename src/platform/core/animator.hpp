#pragma once
// Animation controllers: named states, each a short clip of frames, and bool/float parameters.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/object.hpp"
#include "platform/core/sprite.hpp"

namespace arrowsong {

struct AnimationClip {
  std::string name;
  std::vector<Sprite> frames;
  float framesPerSecond = 12;
  bool loop = false;
  std::string next;  // state entered when a non-looping clip ends ("" stays on its last frame)
  float length() const { return frames.empty() ? 0 : frames.size() / framesPerSecond; }
};

// A parameter-driven move between states: when the bool `parameter` equals `value` (or, for a
// float condition, when the float is below / at or above `threshold`), go to `to`.
struct AnimatorTransition {
  enum class Condition { BoolEquals, FloatBelow, FloatAtLeast };
  std::string from;  // "" = any state
  std::string to;
  std::string parameter;
  bool value = true;
  Condition condition = Condition::BoolEquals;
  float threshold = 0;
};

struct AnimatorController {
  std::string name;
  std::vector<AnimationClip> states;
  std::string defaultState;
  std::vector<AnimatorTransition> transitions;
  std::map<std::string, float> floatDefaults;  // a float parameter's value before anything sets it
  const AnimationClip* Find(const std::string& state) const;
};

class Animator : public Component {
 public:
  std::shared_ptr<const AnimatorController> controller;

  void Play(const std::string& state);
  void SetBool(const std::string& name, bool value);
  void SetFloat(const std::string& name, float value);
  bool GetBool(const std::string& name) const;
  float GetFloat(const std::string& name) const;

  // What tests read: the state playing now, the last one asked for by Play, and every Play call.
  const std::string& currentState() const { return current_; }
  const std::string& lastPlayed() const { return lastPlayed_; }
  const std::vector<std::string>& playHistory() const { return history_; }
  int playCount(const std::string& state) const;
  const std::map<std::string, bool>& bools() const { return bools_; }
  const std::map<std::string, float>& floats() const { return floats_; }
  int frameIndex() const;

  void Start() override;
  void Update() override;

 private:
  void Enter(const std::string& state);
  void ApplyFrame();
  void CheckTransitions();
  std::string current_, lastPlayed_;
  std::vector<std::string> history_;
  double stateTime_ = 0;
  std::map<std::string, bool> bools_;
  std::map<std::string, float> floats_;
};

}  // namespace arrowsong
