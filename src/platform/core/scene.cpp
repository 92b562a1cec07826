#include "platform/core/scene.hpp"

#include <algorithm>
#include <stdexcept>

#include "platform/core/engine.hpp"

namespace arrowsong {

Scene::~Scene() = default;

GameObject* Scene::CreateObject(std::string name, Transform* parent) {
  auto object = std::unique_ptr<GameObject>(new GameObject(std::move(name)));
  GameObject* raw = object.get();
  raw->scene_ = this;
  objects_.push_back(std::move(object));
  AddRoot(raw);
  if (parent) raw->transform.SetParent(parent, false);
  return raw;
}

void Scene::AddRoot(GameObject* object) {
  object->scene_ = this;
  roots_.push_back(object);
}

void Scene::RemoveRoot(GameObject* object) {
  auto it = std::find(roots_.begin(), roots_.end(), object);
  if (it != roots_.end()) roots_.erase(it);
}

std::unique_ptr<GameObject> Scene::Take(GameObject* object) {
  auto it = std::find_if(objects_.begin(), objects_.end(),
                         [&](const auto& o) { return o.get() == object; });
  if (it == objects_.end()) throw std::logic_error("object not in scene " + name_);
  std::unique_ptr<GameObject> taken = std::move(*it);
  *it = std::move(objects_.back());
  objects_.pop_back();
  return taken;
}

void Scene::Adopt(std::unique_ptr<GameObject> object) {
  object->scene_ = this;
  objects_.push_back(std::move(object));
}

GameObject* Scene::FindPath(std::string_view path, bool includeInactive) const {
  const size_t slash = path.find('/');
  const std::string_view first = path.substr(0, slash);
  for (GameObject* root : roots_) {
    if (root->name != first) continue;
    GameObject* found = root;
    if (slash != std::string_view::npos) {
      Transform* t = root->transform.Find(path.substr(slash + 1));
      found = t ? t->gameObject() : nullptr;
    }
    if (found && (includeInactive || found->activeInHierarchy())) return found;
  }
  return nullptr;
}

void Scene::ForEachObject(const std::function<void(GameObject&)>& visit) const {
  std::function<void(GameObject&)> walk = [&](GameObject& o) {
    visit(o);
    for (Transform* c : o.transform.children()) walk(*c->gameObject());
  };
  for (GameObject* root : roots_) walk(*root);
}

}  // namespace arrowsong
