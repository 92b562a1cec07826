#pragma once
// Scenes: named trees of objects, built by registered builder functions.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/object.hpp"

namespace arrowsong {

class Scene {
 public:
  explicit Scene(std::string name) : name_(std::move(name)) {}
  ~Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  const std::string& name() const { return name_; }
  GameObject* CreateObject(std::string name, Transform* parent = nullptr);
  const std::vector<GameObject*>& roots() const { return roots_; }
  GameObject* FindPath(std::string_view path, bool includeInactive) const;
  // Every object in hierarchy order (depth first, siblings in order).
  void ForEachObject(const std::function<void(GameObject&)>& visit) const;
  // The objects active in the hierarchy, in the same order.
  void ForEachActiveObject(const std::function<void(GameObject&)>& visit) const;

 private:
  friend class GameObject;
  friend class Transform;
  friend class Engine;
  friend class Resources;
  friend class Component;
  void AddRoot(GameObject* object);
  void RemoveRoot(GameObject* object);
  std::unique_ptr<GameObject> Take(GameObject* object);
  void Adopt(std::unique_ptr<GameObject> object);

  std::string name_;
  bool dormant_ = false;  // holds templates: its components never run
  std::vector<std::unique_ptr<GameObject>> objects_;
  std::vector<GameObject*> roots_;
};

// The progress of a background scene load.
class AsyncOperation {
 public:
  float progress = 0;
  bool isDone = false;
  // While false the load stops at 0.9 and the scene does not replace the current one.
  bool allowSceneActivation = true;

 private:
  friend class Engine;
  friend class SceneManager;
  std::string sceneName;
  int framesLoading = 0;
};

using SceneBuilder = std::function<void(Scene&)>;

class SceneManager {
 public:
  static void Register(const std::string& name, SceneBuilder builder);
  static bool IsRegistered(const std::string& name);
  // Replaces the active scene at the end of the frame.
  static void LoadScene(const std::string& name);
  static std::shared_ptr<AsyncOperation> LoadSceneAsync(const std::string& name);
  static Scene& GetActiveScene();
  static const std::string& ActiveSceneName();
  // The active scene, then the objects kept across loads.
  static void ForEachLoadedObject(const std::function<void(GameObject&)>& visit);
  static void ForEachActiveLoadedObject(const std::function<void(GameObject&)>& visit);
};

template <class T>
T* FindObjectOfType() {
  T* found = nullptr;
  auto visit = [&](GameObject& o) {
    if (found) return;
    for (T* c : o.GetComponents<T>())
      if (c->enabled()) {
        found = c;
        return;
      }
  };
  SceneManager::ForEachActiveLoadedObject(visit);
  return found;
}

}  // namespace arrowsong
