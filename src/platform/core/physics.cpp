/*
 * Finds overlaps between moving colliders and still triggers, and turns changes in them into enter
 * and exit callbacks. A pass runs BeginStep, then Gather for each collider, then EndStep; Step
 * wraps all three. EndStep collects overlapping pairs and compares them with contacts_, which
 * persists between passes, so a lasting overlap is reported once. Exits are delivered before
 * enters.
 */
#include "platform/core/physics.hpp"

#include <algorithm>

#include "platform/core/engine.hpp"

namespace arrowsong {
namespace {

// Ids only grow, so a later collider has the larger one; EndStep relies on this order for contact
// keys and callback order.
uint64_t NextColliderId() {
  static uint64_t next = 1;
  return next++;
}

bool Overlap(const Rect& a, const Rect& b) {
  // The comparisons are strict, so boxes that merely share an edge do not overlap: x 0 with width
  // 1 against x 1 fails on 1 < 1.
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

void Deliver(Collider& self, Collider& other, bool enter) {
  GameObject* o = self.gameObject();
  if (!o || !o->activeInHierarchy()) return;
  // Callbacks may add or remove components. The index survives a reallocation, the fixed n keeps
  // components added meanwhile out of this event, and the second bound covers a shrinking list.
  const size_t n = o->components().size();
  for (size_t i = 0; i < n && i < o->components().size(); ++i) {
    Component* c = o->components()[i].get();
    if (!c->isActiveAndEnabled()) continue;
    if (enter)
      Engine::Guard(c, "OnTriggerEnter", [&] { c->OnTriggerEnter(other); });
    else
      Engine::Guard(c, "OnTriggerExit", [&] { c->OnTriggerExit(other); });
  }
}

}  // namespace

Collider::Collider() : id_(NextColliderId()) {}
// A copy needs its own id, or its contacts would share keys with the original's. moving_ is not
// copied and starts false.
Collider::Collider(const Collider& other)
    : Component(other),
      size(other.size),
      offset(other.offset),
      isTrigger(other.isTrigger),
      id_(NextColliderId()) {}
Collider::~Collider() = default;

void Collider::Awake() {
  // Picks up a Body that is already enabled; later changes arrive through Body::Mark.
  moving_ = GetComponent<Body>() && GetComponent<Body>()->isActiveAndEnabled();
}

void Collider::OnDisable() {}

void Body::Mark(bool moving) {
  for (Collider* c : gameObject()->GetComponents<Collider>()) c->moving_ = moving;
}

Rect Collider::WorldBounds() const {
  const Vec3 scale = transform().lossyScale();
  const Vec3 center = transform().TransformPoint({offset.x, offset.y, 0});
  // A mirrored object has negative scale, and Overlap needs positive extents: size 1 at scale -2
  // gives width 2.
  const float w = std::abs(size.x * scale.x), h = std::abs(size.y * scale.y);
  return {center.x - w / 2, center.y - h / 2, w, h};
}

void Physics::Step(const std::vector<Collider*>& colliders) {
  BeginStep();
  for (Collider* c : colliders)
    if (c) Gather(c);
  EndStep();
}

void Physics::BeginStep() {
  scratch_.clear();
  bodyFlag_.clear();
}

void Physics::Gather(Collider* c) {
  // Only moving colliders (on a Body) and static triggers take part.
  if (!c->isActiveAndEnabled()) return;
  if (!c->moving() && !c->isTrigger) return;
  // scratch_ and bodyFlag_ are parallel arrays, so both must be pushed together.
  scratch_.push_back({c, c->WorldBounds()});
  // A moving trigger is filed as a body, so it meets still triggers but not another moving
  // collider.
  bodyFlag_.push_back(c->moving());
}

void Physics::EndStep() {
  const std::vector<char>& bodyFlag = bodyFlag_;

  pairs_.clear();
  auto consider = [&](size_t i, size_t j) {
    // A contact needs one moving collider and one static trigger.
    if (bodyFlag[i] == bodyFlag[j]) return;
    if (Overlap(scratch_[i].second, scratch_[j].second))
      pairs_.push_back({scratch_[i].first, scratch_[j].first});
  };
  if (method_ == Method::AllPairs) {
    for (size_t i = 0; i < scratch_.size(); ++i)
      for (size_t j = i + 1; j < scratch_.size(); ++j) consider(i, j);
  } else {
    // Sweep along x; a moving collider is only tested against the static triggers still open
    // at its left edge, and the other way round.
    std::vector<SweepEntry>& order = order_;
    order.resize(scratch_.size());
    for (size_t i = 0; i < order.size(); ++i)
      order[i] = {scratch_[i].second.x, static_cast<uint32_t>(i)};
    // Ascending left edges make closing final: a box that ends before this edge also ends before
    // all later ones.
    std::sort(order.begin(), order.end(),
              [](const SweepEntry& a, const SweepEntry& b) { return a.minX < b.minX; });
    activeBodies_.clear();
    activeTriggers_.clear();
    auto closeBefore = [&](std::vector<uint32_t>& active, float minX) {
      std::erase_if(active, [&](uint32_t a) {
        // Equality closes too, matching the strict Overlap: a box spanning 0 to 2 is dropped for
        // an entry at 2 but kept for one at 1.
        return scratch_[a].second.x + scratch_[a].second.width <= minX;
      });
    };
    for (const SweepEntry& e : order) {
      const uint32_t k = e.index;
      const bool body = bodyFlag[k];
      // Each box is tested against the opposite list, then joins its own, so a pair is tested
      // once, when its later box is reached.
      std::vector<uint32_t>& others = body ? activeTriggers_ : activeBodies_;
      closeBefore(others, e.minX);
      const Rect& rk = scratch_[k].second;
      for (uint32_t a : others)
        if (Overlap(scratch_[a].second, rk))
          pairs_.push_back({scratch_[a].first, scratch_[k].first});
      (body ? activeBodies_ : activeTriggers_).push_back(k);
    }
  }

  // Contacts still unseen after the pairs are matched have ended.
  for (auto& [key, contact] : contacts_) contact.seen = false;
  std::vector<std::pair<Collider*, Collider*>> entered;
  for (auto [a, b] : pairs_) {
    // The sweep can find a pair in either order; putting the smaller id first gives it one key.
    if (a->id() > b->id()) std::swap(a, b);
    // Ids 3 and 5 give 3 * 2^32 + 5. Keys stay distinct as long as ids fit in 32 bits.
    const uint64_t key = (a->id() << 32) ^ b->id();
    auto it = contacts_.find(key);
    if (it != contacts_.end()) {
      it->second.seen = true;
      continue;
    }
    contacts_[key] = {Ref<Collider>(a), Ref<Collider>(b), true};
    entered.push_back({a, b});
  }
  // Leaves: pairs that stopped overlapping, or whose collider was disabled or destroyed.
  std::vector<Contact> left;
  for (auto it = contacts_.begin(); it != contacts_.end();) {
    if (!it->second.seen) {
      left.push_back(it->second);
      it = contacts_.erase(it);
    } else {
      ++it;
    }
  }
  // Callbacks wait until contacts_ is fully updated, so one that changes the map cannot invalidate
  // the loop above.
  for (const Contact& c : left) {
    Collider* a = c.a.get();
    Collider* b = c.b.get();
    if (a && b) {
      Deliver(*a, *b, false);
      Deliver(*b, *a, false);
    }
  }
  // Callbacks in collider-id order, whichever way the pairs were found.
  auto byIds = [](const std::pair<Collider*, Collider*>& x,
                  const std::pair<Collider*, Collider*>& y) {
    return std::make_pair(x.first->id(), x.second->id()) <
           std::make_pair(y.first->id(), y.second->id());
  };
  std::sort(entered.begin(), entered.end(), byIds);
  for (auto [a, b] : entered) {
    Deliver(*a, *b, true);
    Deliver(*b, *a, true);
  }
}

void Physics::Forget(Collider* gone) {
  std::vector<Contact> left;
  for (auto it = contacts_.begin(); it != contacts_.end();) {
    if (it->second.a.get() == gone || it->second.b.get() == gone) {
      // Copied before the erase, because delivery needs both colliders after the entry is gone.
      left.push_back(it->second);
      it = contacts_.erase(it);
    } else {
      ++it;
    }
  }
  for (const Contact& c : left)
    if (c.a && c.b) {
      Deliver(*c.a, *c.b, false);
      Deliver(*c.b, *c.a, false);
    }
}

Collider* Physics::ColliderAt(Vec2 world) { return Engine::Get().ColliderUnder(world); }

}  // namespace arrowsong
