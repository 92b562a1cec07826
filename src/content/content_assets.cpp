#include "content/content_assets.hpp"

#include <fstream>
#include <sstream>

namespace arrowsong {
namespace {

// The JSON text of a content asset, or nothing when no file holds that path.
std::optional<std::string> AssetText(const std::string& path) {
  auto file = Resources::Resolve(path, {".json"});
  if (!file) return std::nullopt;
  std::ifstream in(*file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return std::move(text).str();
}

template <class T, class Read>
void RegisterAssetLoader(Read read) {
  Resources::RegisterLoader<T>([read](const std::string& path) -> std::shared_ptr<const T> {
    auto text = AssetText(path);
    if (!text) return nullptr;
    return std::make_shared<const T>(read(*text, path));
  });
}

}  // namespace

std::shared_ptr<const AudioClip> LoadClip(const ClipAsset& clip) {
  if (clip.empty()) return nullptr;
  return clip.get();
}

void RegisterContentLoaders() {
  RegisterAssetLoader<Week>(ReadWeek);
  RegisterAssetLoader<FreePlaySong>(ReadFreePlaySong);
  RegisterAssetLoader<AllFreePlaySongs>(ReadAllFreePlaySongs);
}

}  // namespace arrowsong
