#pragma once
// Content loaded by path from the asset root: text, audio, sprites, content assets and object
// templates. Loaded resources are cached; a missing path throws ResourceNotFound.

#include <any>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <vector>

#include "platform/core/object.hpp"

namespace arrowsong {

class ResourceNotFound : public std::runtime_error {
 public:
  explicit ResourceNotFound(const std::string& path)
      : std::runtime_error("resource not found: \"" + path + "\""), path_(path) {}
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// A text resource (charts are these).
struct TextAsset {
  std::string name;
  std::string text;
};

class Resources {
 public:
  // The asset root: --assets, else next to the binary, else the source tree.
  static void SetRoot(const std::filesystem::path& root);
  static const std::filesystem::path& Root();
  static std::filesystem::path FindDefaultRoot();

  // The file for a resource path, trying each extension; empty when none exists. Paths that try
  // to leave the asset root ("..", absolute) never resolve.
  static std::optional<std::filesystem::path> Resolve(const std::string& path,
                                                      const std::vector<std::string>& extensions);

  template <class T>
  using Loader = std::function<std::shared_ptr<const T>(const std::string& path)>;

  template <class T>
  static void RegisterLoader(Loader<T> loader) {
    loaders()[std::type_index(typeid(T))] = std::any(std::move(loader));
  }

  template <class T>
  static std::shared_ptr<const T> Load(const std::string& path) {
    const auto key = std::make_pair(std::type_index(typeid(T)), path);
    auto& c = cache();
    if (auto it = c.find(key); it != c.end()) return std::static_pointer_cast<const T>(it->second);
    auto l = loaders().find(std::type_index(typeid(T)));
    if (l == loaders().end()) throw ResourceNotFound(path);
    std::shared_ptr<const T> loaded = std::any_cast<Loader<T>&>(l->second)(path);
    if (!loaded) throw ResourceNotFound(path);
    c[key] = loaded;
    return loaded;
  }

  // As Load, but kept only while something else holds it: for what is large and belongs to one
  // scene (decoded songs), which goes when the scene's last holder does. Loading it again while
  // it is held gives the same object.
  template <class T>
  static std::shared_ptr<const T> LoadWhileUsed(const std::string& path) {
    const auto key = std::make_pair(std::type_index(typeid(T)), path);
    auto& held = heldCache();
    if (auto it = held.find(key); it != held.end())
      if (auto live = it->second.lock()) return std::static_pointer_cast<const T>(live);
    // Expired entries go as new ones come, so the table stays as small as the set of paths.
    std::erase_if(held, [](const auto& entry) { return entry.second.expired(); });
    auto l = loaders().find(std::type_index(typeid(T)));
    if (l == loaders().end()) throw ResourceNotFound(path);
    std::shared_ptr<const T> loaded = std::any_cast<Loader<T>&>(l->second)(path);
    if (!loaded) throw ResourceNotFound(path);
    held[key] = loaded;
    return loaded;
  }

  // Files `loaded` (read elsewhere, on another thread say) as the resource at `path` held while
  // used, so LoadWhileUsed shares it; when one is held already, that one is kept and returned.
  template <class T>
  static std::shared_ptr<const T> HoldWhileUsed(const std::string& path,
                                                std::shared_ptr<const T> loaded) {
    const auto key = std::make_pair(std::type_index(typeid(T)), path);
    auto& held = heldCache();
    if (auto it = held.find(key); it != held.end())
      if (auto live = it->second.lock()) return std::static_pointer_cast<const T>(live);
    std::erase_if(held, [](const auto& entry) { return entry.second.expired(); });
    if (loaded) held[key] = loaded;
    return loaded;
  }

  // Object templates, built on first load into a scene that never runs.
  static void RegisterTemplate(const std::string& path, std::function<void(GameObject&)> build);
  static const GameObject& LoadObject(const std::string& path);
  static bool HasTemplate(const std::string& path);

  static void ClearCache();

 private:
  static std::map<std::type_index, std::any>& loaders();
  static std::map<std::pair<std::type_index, std::string>, std::shared_ptr<const void>>& cache();
  static std::map<std::pair<std::type_index, std::string>, std::weak_ptr<const void>>& heldCache();
};

// A resource named by path in a content asset, loaded when it is used.
template <class T>
struct Asset {
  std::string path;
  std::shared_ptr<const T> get() const { return Resources::Load<T>(path); }
  bool empty() const { return path.empty(); }
};

}  // namespace arrowsong
