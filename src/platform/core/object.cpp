/*
 * Keeps the scene tree consistent as objects are moved, switched, copied and destroyed. A
 * Transform stores local values and works out world ones by recursing through its parents, while
 * activity flows from parent to children. Scenes own the objects and the tree links are raw
 * pointers, so a move between scenes hands over the whole subtree. Component hooks go through the
 * Engine and are held back in dormant scenes and during a build; Instantiate therefore copies a
 * whole tree, fixes its references and only then activates it.
 */
#include "platform/core/object.hpp"

#include <cxxabi.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>

#include "platform/core/engine.hpp"
#include "platform/core/log.hpp"

namespace arrowsong {
namespace {

constexpr float kDegToRad = 3.14159265358979f / 180.0f;

// Turns about the z axis, counterclockwise for positive degrees: (1, 0) by 90 gives (0, 1).
Vec3 Rotate(Vec3 p, float degrees) {
  if (degrees == 0) return p;
  const float r = degrees * kDegToRad, c = std::cos(r), s = std::sin(r);
  return {p.x * c - p.y * s, p.x * s + p.y * c, p.z};
}

// A scale of zero cannot be undone; returning 0 keeps a division by it from putting infinities or
// NaN into a transform.
float SafeDiv(float a, float b) { return b == 0 ? 0 : a / b; }

// A function's static is built on first use, so operations can be registered during static
// initialisation in whatever order files run.
std::map<std::pair<std::string, std::string>, std::function<void(Component&)>>& Operations() {
  static std::map<std::pair<std::string, std::string>, std::function<void(Component&)>> ops;
  return ops;
}

}  // namespace

// ---- Transform ----

Vec3 Transform::TransformPoint(Vec3 local) const {
  // Scale, then rotate, then move, then the parent's turn. With scale 2, angle 90 and position (5,
  // 0), local (1, 0) becomes (2, 0), (0, 2) and (5, 2).
  Vec3 p = Rotate(Vec3::Scale(local, localScale), localEulerAngles.z) + localPosition;
  return parent_ ? parent_->TransformPoint(p) : p;
}

Vec3 Transform::InverseTransformPoint(Vec3 world) const {
  // The same steps undone in reverse, outermost parent first: (5, 2) goes back through (0, 2) and
  // (2, 0) to (1, 0).
  Vec3 p = parent_ ? parent_->InverseTransformPoint(world) : world;
  p = Rotate(p - localPosition, -localEulerAngles.z);
  return {SafeDiv(p.x, localScale.x), SafeDiv(p.y, localScale.y), SafeDiv(p.z, localScale.z)};
}

Vec3 Transform::position() const {
  return parent_ ? parent_->TransformPoint(localPosition) : localPosition;
}

void Transform::SetPosition(Vec3 world) {
  localPosition = parent_ ? parent_->InverseTransformPoint(world) : world;
}

Vec3 Transform::lossyScale() const {
  return parent_ ? Vec3::Scale(parent_->lossyScale(), localScale) : localScale;
}

Vec3 Transform::eulerAngles() const {
  return parent_ ? parent_->eulerAngles() + localEulerAngles : localEulerAngles;
}

void Transform::SetEulerAngles(Vec3 world) {
  localEulerAngles = parent_ ? world - parent_->eulerAngles() : world;
}

void Transform::SetParent(Transform* parent, bool worldPositionStays) {
  if (parent == parent_) return;
  // Climbs from the new parent; meeting this object means a loop, in which the recursive world
  // lookups would never end. It throws before anything has changed.
  for (Transform* p = parent; p; p = p->parent_)
    if (p == this) throw std::invalid_argument("cannot parent an object under its own child");
  const Vec3 worldPos = position();
  const Vec3 worldScale = lossyScale();
  const Vec3 worldEuler = eulerAngles();

  Scene* oldScene = owner_->scene_;
  // An object is listed in one place, its parent's children or its scene's roots, so it leaves the
  // old list before joining the new.
  if (parent_) {
    parent_->RemoveChild(this);
  } else if (oldScene) {
    oldScene->RemoveRoot(owner_);
  }
  parent_ = parent;
  Scene* newScene = parent ? parent->owner_->scene_ : oldScene;
  if (newScene != oldScene && oldScene && newScene) {
    // Ownership follows the hierarchy: move this subtree's objects into the new scene.
    std::vector<GameObject*> subtree;
    std::function<void(GameObject*)> collect = [&](GameObject* o) {
      subtree.push_back(o);
      for (Transform* c : o->transform.children_) collect(c->owner_);
    };
    collect(owner_);
    for (GameObject* o : subtree) newScene->Adopt(oldScene->Take(o));
  }
  if (parent)
    parent->children_.push_back(this);
  else if (newScene)
    newScene->AddRoot(owner_);

  if (worldPositionStays) {
    SetPosition(worldPos);
    // Dividing by the new parent's scale cancels it: world scale 6 under a parent of 2 needs local
    // 3.
    const Vec3 ps = parent ? parent->lossyScale() : Vec3{1, 1, 1};
    localScale = {SafeDiv(worldScale.x, ps.x), SafeDiv(worldScale.y, ps.y),
                  SafeDiv(worldScale.z, ps.z)};
    SetEulerAngles(worldEuler);
  }
  // Comes last because it may run hooks, which then see the finished links and placement. A root
  // counts as having an active parent.
  owner_->RefreshActive(parent ? parent->owner_->activeInHierarchy_ : true);
}

// Takes the first child with a matching name at each level and never backs up: for "A/B" with two
// children named A, only the first is searched for B. An empty path returns this transform.
Transform* Transform::Find(std::string_view path) const {
  const Transform* at = this;
  while (!path.empty()) {
    const size_t slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    const Transform* next = nullptr;
    for (Transform* c : at->children_)
      if (c->owner_->name == part) {
        next = c;
        break;
      }
    if (!next) return nullptr;
    at = next;
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
  }
  return const_cast<Transform*>(at);
}

void Transform::RemoveChild(Transform* child) {
  // From the back: the child leaving is most often one added lately (a note among struck ones).
  auto it = std::find(children_.rbegin(), children_.rend(), child);
  // A reverse iterator's base() lies one past its element, so stepping once more gives the forward
  // iterator to the child itself.
  if (it != children_.rend()) children_.erase(std::next(it).base());
}

int Transform::GetSiblingIndex() const {
  if (!parent_) {
    if (!owner_->scene_) return 0;
    const auto& roots = owner_->scene_->roots();
    return static_cast<int>(std::find(roots.begin(), roots.end(), owner_) - roots.begin());
  }
  const auto& s = parent_->children_;
  return static_cast<int>(std::find(s.begin(), s.end(), this) - s.begin());
}

void Transform::SetSiblingIndex(int index) {
  if (!parent_) return;
  auto& s = parent_->children_;
  s.erase(std::find(s.begin(), s.end(), this));
  // Clamped after the erase, so the size is the last valid slot: in a list of three, index 3 from
  // SetAsLastSibling becomes 2.
  index = std::clamp(index, 0, static_cast<int>(s.size()));
  s.insert(s.begin() + index, this);
}

void Transform::SetAsLastSibling() {
  if (parent_) SetSiblingIndex(static_cast<int>(parent_->children_.size()));
}

// ---- GameObject ----

GameObject* GameObject::Create(std::string name, Transform* parent) {
  Scene* scene = parent ? parent->gameObject()->scene() : &SceneManager::GetActiveScene();
  return scene->CreateObject(std::move(name), parent);
}

GameObject::~GameObject() = default;

std::string GameObject::Path() const {
  std::string path = name;
  for (const Transform* p = transform.parent(); p; p = p->parent())
    path = p->gameObject()->name + "/" + path;
  return path;
}

void GameObject::SetActive(bool active) {
  if (activeSelf_ == active) return;
  activeSelf_ = active;
  const Transform* p = transform.parent();
  RefreshActive(p ? p->gameObject()->activeInHierarchy_ : true);
}

void GameObject::RefreshActive(bool parentActive) {
  const bool now = activeSelf_ && parentActive;
  // No change here means none below, so the whole subtree is skipped.
  if (now == activeInHierarchy_) return;
  activeInHierarchy_ = now;
  if (Engine::Exists())
    for (const auto& c : components_) Engine::Get().SyncListed(*c);
  const bool hooks = Engine::Exists() && scene_ && !scene_->dormant_ && !Engine::Get().building();
  // Disabling runs this object's hooks before its children's; enabling, below, runs the children's
  // first.
  if (!now && hooks)
    for (const auto& c : components_) Engine::Get().CallDisable(*c);
  // Children may be reparented by a hook; walk a copy.
  const std::vector<Transform*> children = transform.children_;
  for (Transform* c : children) c->owner_->RefreshActive(now);
  // Indexed with the size read anew each time, because an Awake that adds a component can
  // reallocate the list.
  if (now && hooks)
    for (size_t i = 0; i < components_.size(); ++i) Engine::Get().CallAwakeEnable(*components_[i]);
}

Component* GameObject::Attach(std::unique_ptr<Component> component) {
  Component* c = component.get();
  c->owner_ = this;
  components_.push_back(std::move(component));
  // In a dormant scene the component is only stored. On an inactive object it is registered, and
  // its hooks wait until RefreshActive turns the object on.
  if (scene_ && !scene_->dormant_ && Engine::Exists()) {
    Engine& e = Engine::Get();
    e.Register(c);
    if (!e.building() && activeInHierarchy_) e.CallAwakeEnable(*c);
  }
  return c;
}

namespace {

GameObject* CloneTree(const GameObject& src, Scene& scene, Transform* parent, CloneMap& map,
                      std::vector<Component*>& clones, std::string name) {
  GameObject* o = scene.CreateObject(std::move(name), parent);
  map.Add(&src, o);
  o->tag = src.tag;
  o->transform.localPosition = src.transform.localPosition;
  o->transform.localEulerAngles = src.transform.localEulerAngles;
  o->transform.localScale = src.transform.localScale;
  // Set before the components go on, so they attach to an object that is already inactive.
  if (!src.activeSelf()) o->SetActive(false);
  for (const auto& c : src.components()) {
    Component* clone = o->AttachClone(*c);
    map.Add(c.get(), clone);
    clones.push_back(clone);
  }
  for (Transform* child : src.transform.children())
    CloneTree(*child->gameObject(), scene, &o->transform, map, clones, child->gameObject()->name);
  return o;
}

}  // namespace

Component* GameObject::AttachClone(const Component& original) {
  std::unique_ptr<Component> clone = original.cloner_(original);
  // Copying a component does not carry its cloner over, so it is set by hand; without it, cloning
  // the clone would call a null pointer.
  clone->cloner_ = original.cloner_;
  return Attach(std::move(clone));
}

GameObject* GameObject::Instantiate(const GameObject& original, Transform* parent,
                                    bool worldPositionStays) {
  Engine& engine = Engine::Get();
  Scene& scene = parent ? *parent->gameObject()->scene() : SceneManager::GetActiveScene();
  CloneMap map;
  std::vector<Component*> clones;
  // A depth rather than a flag, so an Instantiate inside another does not end the outer build
  // early. Both ways out, return and throw, must lower it.
  ++engine.buildDepth_;
  GameObject* clone = nullptr;
  try {
    clone = CloneTree(original, scene, parent, map, clones, original.name + "(Clone)");
    // Needs the full map, since a component may refer to an object cloned after it.
    for (Component* c : clones) c->RemapReferences(map);
    if (worldPositionStays) clone->transform.SetPosition(original.transform.position());
  } catch (...) {
    --engine.buildDepth_;
    throw;
  }
  --engine.buildDepth_;
  // Only the outermost build activates, once references and position are set.
  if (!engine.building() && clone->activeInHierarchy()) engine.Activate(*clone);
  return clone;
}

GameObject* GameObject::Instantiate(const GameObject& original, Vec3 position, Transform* parent) {
  GameObject* clone = Instantiate(original, parent, false);
  clone->transform.SetPosition(position);
  return clone;
}

void GameObject::Destroy(GameObject* object, float delaySeconds) {
  if (!object || object->destroyRequested_) return;
  Engine& e = Engine::Get();
  // A delayed request leaves destroyRequested_ unset, so an immediate Destroy can still come
  // first; the Ref then reads empty instead of dangling.
  if (delaySeconds > 0) {
    e.delayedDestroys_.push({Time::time + delaySeconds, e.seq_++, Ref<GameObject>(object)});
    return;
  }
  object->destroyRequested_ = true;
  e.destroyQueue_.push_back(Ref<GameObject>(object));
}

void GameObject::DontDestroyOnLoad(GameObject* object) {
  if (!object) return;
  Engine& e = Engine::Get();
  // Only whole trees survive: a child is kept by keeping its root.
  GameObject* root = object;
  while (root->transform.parent()) root = root->transform.parent()->gameObject();
  if (root->scene_ == e.persistent_.get()) return;
  std::vector<GameObject*> subtree;
  std::function<void(GameObject*)> collect = [&](GameObject* o) {
    subtree.push_back(o);
    for (Transform* c : o->transform.children_) collect(c->owner_);
  };
  collect(root);
  root->scene_->RemoveRoot(root);
  Scene* from = root->scene_;
  for (GameObject* o : subtree) e.persistent_->Adopt(from->Take(o));
  e.persistent_->AddRoot(root);
}

GameObject* GameObject::Find(std::string_view path, bool includeInactive) {
  if (GameObject* o = SceneManager::GetActiveScene().FindPath(path, includeInactive)) return o;
  if (Engine::Exists() && Engine::Get().persistent_)
    return Engine::Get().persistent_->FindPath(path, includeInactive);
  return nullptr;
}

GameObject* GameObject::FindWithTag(std::string_view tag) {
  GameObject* found = nullptr;
  SceneManager::ForEachActiveLoadedObject([&](GameObject& o) {
    if (!found && o.tag == tag) found = &o;
  });
  return found;
}

// ---- Component ----

Component::~Component() = default;

Transform& Component::transform() const { return owner_->transform; }

bool Component::isActiveAndEnabled() const {
  return enabled_ && owner_ && owner_->activeInHierarchy();
}

void Component::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  // The engine's lists follow the flag even when the hooks below are skipped.
  if (registered_ && Engine::Exists()) Engine::Get().SyncListed(*this);
  if (!owner_ || !owner_->activeInHierarchy() || !Engine::Exists() || Engine::Get().building())
    return;
  if (!owner_->scene_ || owner_->scene_->dormant_) return;
  if (enabled)
    Engine::Get().CallAwakeEnable(*this);
  else
    Engine::Get().CallDisable(*this);
}

std::string Component::TypeName() const { return ReadableTypeName(typeid(*this)); }

std::string ReadableTypeName(const std::type_info& type) {
  int status = 0;
  const char* mangled = type.name();
  char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  std::string name = status == 0 && demangled ? demangled : mangled;
  std::free(demangled);
  // Template names stay whole, because the last "::" may lie inside the arguments and cutting
  // there would leave a fragment of one.
  if (name.find('<') == std::string::npos)
    if (const size_t colon = name.rfind("::"); colon != std::string::npos)
      name = name.substr(colon + 2);
  return name;
}

uint64_t Component::StartRoutine(Routine routine) {
  return Engine::Get().StartRoutine(this, std::move(routine));
}

void Component::StopRoutine(uint64_t id) { Engine::Get().StopRoutine(id); }

void Component::StopAllRoutines() { Engine::Get().StopRoutinesOf(this); }

void Component::Invoke(const std::string& operation, float seconds) {
  // Checked when scheduling, so a wrong name throws at the caller and not when the call falls due.
  if (!HasOperation(operation))
    throw std::invalid_argument("Invoke: " + TypeName() + " has no operation \"" + operation +
                                "\"");
  Engine::Get().AddDelayedCall(this, operation, seconds);
}

void Component::CancelInvoke() { Engine::Get().CancelDelayedCalls(this); }

void Component::RegisterOperationImpl(const std::type_info& type, const std::string& name,
                                      std::function<void(Component&)> call) {
  // The key is the exact type, so an operation registered for a base class is not found on a
  // derived one. The same key again replaces the earlier call.
  Operations()[{type.name(), name}] = std::move(call);
}

bool Component::HasOperation(const std::string& name) const {
  return Operations().count({typeid(*this).name(), name}) > 0;
}

void Component::CallOperation(const std::string& name) {
  auto it = Operations().find({typeid(*this).name(), name});
  if (it == Operations().end())
    throw std::invalid_argument(TypeName() + " has no operation \"" + name + "\"");
  it->second(*this);
}

}  // namespace arrowsong
