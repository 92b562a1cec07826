/*
 * Keeps a scene's objects in two lists: objects_ owns them in no particular order, while roots_
 * points to the top-level ones in order and is where path lookup and tree walks begin. Take and
 * Adopt transfer ownership only, so their callers must keep roots_ in step.
 */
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
  raw->sceneIndex_ = objects_.size();
  objects_.push_back(std::move(object));
  // Registered as a root even when a parent is given; SetParent then starts from a rooted object.
  AddRoot(raw);
  if (parent) raw->transform.SetParent(parent, false);
  return raw;
}

void Scene::AddRoot(GameObject* object) {
  object->scene_ = this;
  roots_.push_back(object);
}

void Scene::RemoveRoot(GameObject* object) {
  // From the back: the object leaving is most often one made lately.
  auto it = std::find(roots_.rbegin(), roots_.rend(), object);
  // A reverse iterator's base is one element further on, so with roots A, B, C and a match at B,
  // std::next(it).base() points to B. The erase keeps the others in order.
  if (it != roots_.rend()) roots_.erase(std::next(it).base());
}

std::unique_ptr<GameObject> Scene::Take(GameObject* object) {
  const std::size_t i = object->sceneIndex_;
  if (i >= objects_.size() || objects_[i].get() != object)
    throw std::logic_error("object not in scene " + name_);
  std::unique_ptr<GameObject> taken = std::move(objects_[i]);
  // The last object fills the gap, avoiding a shift: taking A from A, B, C leaves C, B, and C's
  // index becomes 0. When the object is itself last, its slot is already empty and must not be
  // dereferenced.
  if (i + 1 != objects_.size()) {
    objects_[i] = std::move(objects_.back());
    objects_[i]->sceneIndex_ = i;
  }
  objects_.pop_back();
  return taken;
}

void Scene::Adopt(std::unique_ptr<GameObject> object) {
  object->scene_ = this;
  object->sceneIndex_ = objects_.size();
  objects_.push_back(std::move(object));
}

GameObject* Scene::FindPath(std::string_view path, bool includeInactive) const {
  // "A/B/C" selects roots named A and passes "B/C" to Transform::Find. Several roots may share the
  // name, so a failed one does not end the search.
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
  // The visitor must not add or remove roots, which would invalidate this iteration.
  for (GameObject* root : roots_) walk(*root);
}

void Scene::ForEachActiveObject(const std::function<void(GameObject&)>& visit) const {
  // An inactive object's subtree is inactive too: it is skipped without being walked.
  std::function<void(GameObject&)> walk = [&](GameObject& o) {
    if (!o.activeInHierarchy()) return;
    visit(o);
    for (Transform* c : o.transform.children()) walk(*c->gameObject());
  };
  for (GameObject* root : roots_) walk(*root);
}

}  // namespace arrowsong
