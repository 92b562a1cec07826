/*
 * Turns resource paths into files under one asset root and keeps what was loaded or built from
 * them. Loaders and caches live in function-local statics shared by the whole process, and nothing
 * here locks them. A load goes from the typed cache to the registered loader, which calls Resolve
 * to find its file. Object templates take a parallel path: a registered builder fills an object on
 * first request, and that object is reused until the caches are cleared.
 */
#include "platform/data/resources.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/core/engine.hpp"
#include "platform/core/scene.hpp"

namespace arrowsong {
namespace {

std::filesystem::path& RootPath() {
  static std::filesystem::path root;
  return root;
}

// `built` holds plain pointers to objects owned by `scene`, so the two must be emptied together.
// `builders` outlives both, which lets a template be built again.
struct Templates {
  std::map<std::string, std::function<void(GameObject&)>> builders;
  std::map<std::string, GameObject*> built;
  std::unique_ptr<Scene> scene;
};

Templates& TemplateStore() {
  static Templates t;
  return t;
}

// Empty when the link can't be read; the candidates in FindDefaultRoot then become a relative
// "assets", looked up in the working directory.
std::filesystem::path ExecutableDir() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : exe.parent_path();
}

}  // namespace

// Built on first call, so a loader registered during static initialization, as kTextLoader is,
// finds the map ready whatever the order of the source files.
std::map<std::type_index, std::any>& Resources::loaders() {
  static std::map<std::type_index, std::any> l;
  return l;
}

std::map<std::pair<std::type_index, std::string>, std::shared_ptr<const void>>& Resources::cache() {
  static std::map<std::pair<std::type_index, std::string>, std::shared_ptr<const void>> c;
  return c;
}

std::map<std::pair<std::type_index, std::string>, std::weak_ptr<const void>>&
Resources::heldCache() {
  static std::map<std::pair<std::type_index, std::string>, std::weak_ptr<const void>> c;
  return c;
}

void Resources::SetRoot(const std::filesystem::path& root) {
  RootPath() = root;
  // Cache keys hold the resource path without the root, so entries from the old root would
  // otherwise answer for the new one.
  ClearCache();
}

const std::filesystem::path& Resources::Root() {
  // An empty root means "not chosen yet", so SetRoot with an empty path brings the default search
  // back.
  if (RootPath().empty()) RootPath() = FindDefaultRoot();
  return RootPath();
}

std::filesystem::path Resources::FindDefaultRoot() {
  // Installed or built: the assets folder next to the binary (the build writes generated songs
  // there); otherwise the source tree's hand-written assets.
  const auto exeDir = ExecutableDir();
  for (const auto& candidate : {exeDir / "assets", exeDir.parent_path() / "assets"})
    if (std::filesystem::is_directory(candidate)) return candidate;
#ifdef ARROWSONG_BUILD_ASSETS
  if (std::filesystem::is_directory(ARROWSONG_BUILD_ASSETS)) return ARROWSONG_BUILD_ASSETS;
#endif
#ifdef ARROWSONG_SOURCE_ASSETS
  return ARROWSONG_SOURCE_ASSETS;
#else
  return "assets";
#endif
}

std::optional<std::filesystem::path> Resources::Resolve(
    const std::string& path, const std::vector<std::string>& extensions) {
  if (path.empty()) return std::nullopt;
  const std::filesystem::path rel(path);
  if (rel.is_absolute()) return std::nullopt;
  // Compares whole components: "a/../b" is refused, while "a..b" is an ordinary name.
  for (const auto& part : rel)
    if (part == "..") return std::nullopt;
  for (const std::string& ext : extensions) {
    std::filesystem::path file = Root() / (path + ext);
    std::error_code ec;
    if (std::filesystem::is_regular_file(file, ec)) return file;
  }
  return std::nullopt;
}

void Resources::RegisterTemplate(const std::string& path, std::function<void(GameObject&)> build) {
  TemplateStore().builders[path] = std::move(build);
  // Forgets only the pointer: the old object stays in the scene, so references already handed out
  // remain valid until ClearCache.
  TemplateStore().built.erase(path);
}

bool Resources::HasTemplate(const std::string& path) {
  return TemplateStore().builders.count(path) > 0;
}

const GameObject& Resources::LoadObject(const std::string& path) {
  Templates& t = TemplateStore();
  if (auto it = t.built.find(path); it != t.built.end()) return *it->second;
  auto b = t.builders.find(path);
  if (b == t.builders.end()) throw ResourceNotFound(path);
  if (!t.scene) {
    t.scene = std::make_unique<Scene>("Templates");
    t.scene->dormant_ = true;
  }
  // "notes/arrow" names the object "arrow"; a path without a slash is used whole.
  const auto slash = path.rfind('/');
  GameObject* root =
      t.scene->CreateObject(slash == std::string::npos ? path : path.substr(slash + 1));
  b->second(*root);
  // Recorded only after the builder returns, so one that throws is run again on the next load.
  t.built[path] = root;
  return *root;
}

// Resources held by shared_ptr survive this, but references from LoadObject dangle once the scene
// is gone. Loaders and builders stay registered.
void Resources::ClearCache() {
  cache().clear();
  heldCache().clear();
  Templates& t = TemplateStore();
  t.built.clear();
  t.scene.reset();
}

namespace {

// Text resources: charts are JSON files; plain .txt works too.
[[maybe_unused]] const bool kTextLoader = [] {
  Resources::RegisterLoader<TextAsset>(
      [](const std::string& path) -> std::shared_ptr<const TextAsset> {
        // The first match wins: "songs/a" tries "songs/a.json", then "songs/a.txt", then the path
        // as written.
        auto file = Resources::Resolve(path, {".json", ".txt", ""});
        if (!file) return nullptr;
        std::ifstream in(*file, std::ios::binary);
        // Unreadable (permission denied) must not read as an empty chart.
        if (!in)
          throw std::runtime_error("cannot read " + file->string() + ": " + std::strerror(errno));
        std::ostringstream text;
        text << in.rdbuf();
        if (in.bad()) throw std::runtime_error("cannot read " + file->string() + ": read error");
        auto asset = std::make_shared<TextAsset>();
        asset->name = file->stem().string();
        asset->text = std::move(text).str();
        return asset;
      });
  return true;
}();

}  // namespace

}  // namespace arrowsong
