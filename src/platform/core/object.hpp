#pragma once
// Objects, components and weak references: the scene tree that all game behaviour lives on.

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "platform/core/math.hpp"

namespace arrowsong {

class GameObject;
class Component;
class Scene;
class Collider;
class Routine;

// Base of everything a Ref can point at. The lifeline expires when the object is deleted, which is
// what lets every Ref read as empty afterwards instead of dangling.
class Object {
 public:
  Object() : lifeline_(std::make_shared<char>()) {}
  // A copy is a new object: it gets a lifeline of its own.
  Object(const Object&) : lifeline_(std::make_shared<char>()) {}
  Object& operator=(const Object&) { return *this; }
  virtual ~Object() = default;

  std::weak_ptr<char> lifeline() const { return lifeline_; }

 private:
  std::shared_ptr<char> lifeline_;
};

// A class's own name, without its namespaces, as a log reader wants it.
std::string ReadableTypeName(const std::type_info& type);

// Thrown by dereferencing an empty Ref (never set, or its target is gone): a callback that does so
// ends with the engine's usual error line instead of taking the process down.
class EmptyReference : public std::logic_error {
 public:
  explicit EmptyReference(const std::type_info& type)
      : std::logic_error("empty reference to " + ReadableTypeName(type)) {}
};

// A weak reference to an object or a component. `->` and `*` are checked: on an empty reference
// they throw EmptyReference; get() and bool test without throwing.
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* target) : target_(target) {
    if (target) life_ = static_cast<const Object*>(target)->lifeline();
  }
  Ref(T& target) : Ref(&target) {}
  template <class U>
  requires std::is_convertible_v<U*, T*> Ref(const Ref<U>& other)
      : target_(other.raw()), life_(other.life()) {}

  T* get() const { return life_.expired() ? nullptr : target_; }
  T* operator->() const { return &**this; }
  T& operator*() const {
    T* target = get();
    if (!target) throw EmptyReference(typeid(T));
    return *target;
  }
  explicit operator bool() const { return get() != nullptr; }
  bool operator==(const Ref& o) const { return get() == o.get(); }
  bool operator==(std::nullptr_t) const { return get() == nullptr; }

  // Unchecked parts, for conversions and remapping only.
  T* raw() const { return target_; }
  const std::weak_ptr<char>& life() const { return life_; }

 private:
  T* target_ = nullptr;
  std::weak_ptr<char> life_;
};

// Old-to-new mapping built while a template is cloned, so references inside the clone can be
// pointed at the clone's own objects.
class CloneMap {
 public:
  void Add(const Object* from, Object* to) { map_[from] = to; }
  template <class T>
  void Remap(Ref<T>& ref) const {
    auto it = map_.find(ref.raw());
    if (it != map_.end()) ref = Ref<T>(static_cast<T*>(it->second));
  }

 private:
  std::unordered_map<const Object*, Object*> map_;
};

class Transform {
 public:
  explicit Transform(GameObject* owner) : owner_(owner) {}
  Transform(const Transform&) = delete;
  Transform& operator=(const Transform&) = delete;

  Vec3 localPosition;
  Vec3 localEulerAngles;
  Vec3 localScale{1, 1, 1};

  GameObject* gameObject() const { return owner_; }
  Transform* parent() const { return parent_; }
  // Reparents; with worldPositionStays the object keeps its world position and scale.
  void SetParent(Transform* parent, bool worldPositionStays = true);

  Vec3 position() const;
  void SetPosition(Vec3 world);
  Vec3 lossyScale() const;
  Vec3 eulerAngles() const;  // only z composes through parents (a 2D world)
  void SetEulerAngles(Vec3 world);
  Vec3 TransformPoint(Vec3 local) const;
  Vec3 InverseTransformPoint(Vec3 world) const;

  int childCount() const { return static_cast<int>(children_.size()); }
  Transform* GetChild(int index) const { return children_.at(index); }
  const std::vector<Transform*>& children() const { return children_; }
  // Finds a descendant by a slash-separated path of names, inactive ones included.
  Transform* Find(std::string_view path) const;
  int GetSiblingIndex() const;
  void SetAsLastSibling();
  void SetSiblingIndex(int index);

 private:
  friend class GameObject;
  friend class Scene;
  friend class Engine;
  void RemoveChild(Transform* child);
  GameObject* owner_;
  Transform* parent_ = nullptr;
  std::vector<Transform*> children_;
};

class GameObject final : public Object {
 public:
  // Creates an object in the active scene, or under `parent` (in the parent's scene).
  static GameObject* Create(std::string name, Transform* parent = nullptr);
  // Deep-copies a template with its components (through their copy constructors) and children.
  static GameObject* Instantiate(const GameObject& original, Transform* parent = nullptr,
                                 bool worldPositionStays = false);
  static GameObject* Instantiate(const GameObject& original, Vec3 position, Transform* parent);
  // Deferred to the end of the frame; the object still exists until then.
  static void Destroy(GameObject* object, float delaySeconds = 0);
  static void DontDestroyOnLoad(GameObject* object);
  // First object at a slash-separated path from a scene root ("Canvas/PausePanel/Resume").
  static GameObject* Find(std::string_view path, bool includeInactive = false);
  static GameObject* FindWithTag(std::string_view tag);

  ~GameObject() override;

  std::string name;
  std::string tag = "Untagged";
  Transform transform{this};

  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const { return activeInHierarchy_; }
  void SetActive(bool active);
  bool destroyed() const { return destroyRequested_; }
  Scene* scene() const { return scene_; }
  std::string Path() const;

  template <class T, class... Args>
  T* AddComponent(Args&&... args);
  template <class T>
  T* GetComponent() const;
  template <class T>
  std::vector<T*> GetComponents() const;
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const;
  template <class T>
  T* GetComponentInParent() const;
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
  // Engine use: attaches a copy of a template's component.
  Component* AttachClone(const Component& original);

 private:
  friend class Scene;
  friend class Component;
  friend class Engine;
  friend class Transform;
  explicit GameObject(std::string name_) : name(std::move(name_)) {}
  Component* Attach(std::unique_ptr<Component> component);
  void RefreshActive(bool parentActive);

  Scene* scene_ = nullptr;
  bool activeSelf_ = true;
  bool activeInHierarchy_ = true;
  bool destroyRequested_ = false;
  std::size_t sceneIndex_ = 0;  // position in its scene's object list
  std::vector<std::unique_ptr<Component>> components_;
};

// Behaviour attached to an object. Hooks are called by the engine only, and only while the
// component is enabled on an object that is active in the hierarchy.
class Component : public Object {
 public:
  Component() = default;
  // A clone starts detached, enabled as its original, with no routines.
  Component(const Component& other)
      : Object(other),
        enabled_(other.enabled_),
        hasUpdate_(other.hasUpdate_),
        hasFixedUpdate_(other.hasFixedUpdate_) {}
  Component& operator=(const Component&) = delete;
  ~Component() override;

  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void Update() {}
  virtual void FixedUpdate() {}
  virtual void OnTriggerEnter(Collider& other) { (void)other; }
  virtual void OnTriggerExit(Collider& other) { (void)other; }
  virtual void OnPointerDown() {}
  virtual void OnPointerUp() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  // Points references at the clone's own objects after Instantiate; override when a component
  // holds Refs into its own template.
  virtual void RemapReferences(const CloneMap& map) { (void)map; }

  GameObject* gameObject() const { return owner_; }
  Transform& transform() const;
  bool enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  bool isActiveAndEnabled() const;
  std::string TypeName() const;

  template <class T>
  T* GetComponent() const {
    return owner_->GetComponent<T>();
  }

  // Timed routines. A routine runs synchronously up to its first wait and dies with this component.
  uint64_t StartRoutine(Routine routine);
  void StopRoutine(uint64_t id);
  void StopAllRoutines();

  // Delayed call, in game time, of an operation registered for this component's type.
  void Invoke(const std::string& operation, float seconds);
  void CancelInvoke();
  template <class T>
  static void RegisterOperation(const std::string& name, void (T::*method)());
  bool HasOperation(const std::string& name) const;
  void CallOperation(const std::string& name);

 private:
  friend class GameObject;
  friend class Engine;
  friend class Scene;
  using Cloner = std::unique_ptr<Component> (*)(const Component&);
  static void RegisterOperationImpl(const std::type_info& type, const std::string& name,
                                    std::function<void(Component&)> call);

  GameObject* owner_ = nullptr;
  Cloner cloner_ = nullptr;
  bool enabled_ = true;
  bool awoken_ = false;
  bool started_ = false;
  bool enabledCalled_ = false;  // OnEnable delivered and OnDisable not yet
  bool hasDelayedCalls_ = false;
  bool hasUpdate_ = true;       // false when the type keeps the empty Update
  bool hasFixedUpdate_ = true;  // false when the type keeps the empty FixedUpdate
  // The engine's bookkeeping: registered in a live scene, and listed (active and enabled) in
  // the per-frame lists its kind belongs to, at these positions.
  bool registered_ = false;
  bool listed_ = false;
  std::uint8_t lists_ = 0;
  std::uint64_t seq_ = 0;  // registration order, which is the order of every per-frame pass
  std::uint32_t listIndex_[4] = {};
  std::vector<uint64_t> routines_;
};

template <class T, class... Args>
T* GameObject::AddComponent(Args&&... args) {
  static_assert(std::is_base_of_v<Component, T>);
  auto component = std::make_unique<T>(std::forward<Args>(args)...);
  T* raw = component.get();
  raw->cloner_ = [](const Component& c) -> std::unique_ptr<Component> {
    return std::make_unique<T>(static_cast<const T&>(c));
  };
  // Frames and physics steps call only the components whose type has the hook of its own.
  raw->hasUpdate_ = !std::is_same_v<decltype(&T::Update), void (Component::*)()>;
  raw->hasFixedUpdate_ = !std::is_same_v<decltype(&T::FixedUpdate), void (Component::*)()>;
  Attach(std::move(component));
  return raw;
}

template <class T>
T* GameObject::GetComponent() const {
  for (const auto& c : components_)
    if (auto* t = dynamic_cast<T*>(c.get())) return t;
  return nullptr;
}

template <class T>
std::vector<T*> GameObject::GetComponents() const {
  std::vector<T*> found;
  for (const auto& c : components_)
    if (auto* t = dynamic_cast<T*>(c.get())) found.push_back(t);
  return found;
}

template <class T>
T* GameObject::GetComponentInChildren(bool includeInactive) const {
  if (!includeInactive && !activeInHierarchy_) return nullptr;
  if (T* t = GetComponent<T>()) return t;
  for (Transform* child : transform.children())
    if (T* t = child->gameObject()->GetComponentInChildren<T>(includeInactive)) return t;
  return nullptr;
}

template <class T>
T* GameObject::GetComponentInParent() const {
  for (const Transform* t = &transform; t; t = t->parent())
    if (T* c = t->gameObject()->GetComponent<T>()) return c;
  return nullptr;
}

template <class T>
void Component::RegisterOperation(const std::string& name, void (T::*method)()) {
  RegisterOperationImpl(typeid(T), name,
                        [method](Component& c) { (static_cast<T&>(c).*method)(); });
}

// Finds the first active, enabled component of a type in the loaded scenes.
template <class T>
T* FindObjectOfType();

}  // namespace arrowsong
