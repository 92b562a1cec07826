#pragma once
// Trigger physics: axis-aligned boxes in the x/y plane. Colliders on objects with a kinematic Body
// make contact with trigger colliders; contacts are found by sort-and-sweep every physics step.

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "platform/core/object.hpp"

namespace arrowsong {

class Collider : public Component {
 public:
  Collider();
  Collider(const Collider& other);
  ~Collider() override;

  Vec2 size{1, 1};  // local units, scaled by the object's world scale
  Vec2 offset;
  bool isTrigger = false;

  Rect WorldBounds() const;
  uint64_t id() const { return id_; }
  // Whether its object carries an enabled Body; kept up to date by Body.
  bool moving() const { return moving_; }

  void Awake() override;
  void OnDisable() override;

 private:
  friend class Body;
  uint64_t id_;
  bool moving_ = false;
};

using BoxCollider = Collider;

// Marks an object as moved by code (kinematic): its colliders touch triggers.
class Body : public Component {
 public:
  bool isKinematic = true;
  void OnEnable() override { Mark(true); }
  void OnDisable() override { Mark(false); }

 private:
  void Mark(bool moving);
};

class Physics {
 public:
  enum class Method { SortAndSweep, AllPairs };
  // One physics step's contact pass: delivers enter and leave callbacks.
  void Step(const std::vector<Collider*>& colliders);
  // The same pass over colliders handed in one by one (the engine's list of enabled ones).
  void BeginStep();
  void Gather(Collider* collider);
  void EndStep();
  void Clear() { contacts_.clear(); }
  // A collider about to be destroyed: its contacts end now, while both sides still exist.
  void Forget(Collider* collider);
  void set_method(Method m) { method_ = m; }
  size_t contactCount() const { return contacts_.size(); }

  // Collider under a world point (for pointer dispatch), the last found wins.
  static Collider* ColliderAt(Vec2 world);

 private:
  struct Contact {
    Ref<Collider> a, b;
    bool seen;
  };
  Method method_ = Method::SortAndSweep;
  std::unordered_map<uint64_t, Contact> contacts_;
  std::vector<std::pair<Collider*, Rect>> scratch_;
  std::vector<std::pair<Collider*, Collider*>> pairs_;
  struct SweepEntry {
    float minX;
    uint32_t index;
  };
  std::vector<char> bodyFlag_;
  std::vector<SweepEntry> order_;
  std::vector<uint32_t> activeBodies_, activeTriggers_;
};

}  // namespace arrowsong
