#include "content/content_check.hpp"

#include <set>

#include "content/content_assets.hpp"
#include "content/progress_store.hpp"
#include "content/resource_paths.hpp"
#include "platform/core/log.hpp"
#include "platform/data/resources.hpp"

namespace arrowsong {
namespace {

bool Exists(const std::string& path) { return Resources::Resolve(path, {".json"}).has_value(); }

void CheckWeeks(std::vector<std::string>& out) {
  if (!Exists(paths::WeekAsset(0))) out.push_back(paths::WeekAsset(0) + ": missing story week");
  for (int n = 0; Exists(paths::WeekAsset(n)); ++n) {
    const std::string path = paths::WeekAsset(n);
    try {
      auto w = Resources::Load<Week>(path);
      const size_t len = w->normal.size();
      if (w->easy.size() != len || w->hard.size() != len || w->insts.size() != len ||
          w->voices.size() != len)
        out.push_back(path + ": lists differ in length (normal " + std::to_string(len) + ", easy " +
                      std::to_string(w->easy.size()) + ", hard " + std::to_string(w->hard.size()) +
                      ", insts " + std::to_string(w->insts.size()) + ", voices " +
                      std::to_string(w->voices.size()) + ")");
    } catch (const std::exception& e) {
      out.push_back(path + ": " + e.what());
    }
  }
}

void CheckFreePlay(std::vector<std::string>& out) {
  std::set<std::string> names;
  for (int i = 0; i < paths::kFreePlaySongCount; ++i) {
    const std::string path = paths::FreePlayCard(i);
    if (!Exists(path)) {
      out.push_back(path + ": missing free-play card");
      continue;
    }
    try {
      const std::string name = Resources::Load<FreePlaySong>(path)->songNames;
      if (keys::IsReservedKeyName(name))
        out.push_back(path + ": song name \"" + name + "\" clashes with a progress key");
      if (!names.insert(name).second)
        out.push_back(path + ": song name \"" + name + "\" is used by another song");
    } catch (const std::exception& e) {
      out.push_back(path + ": " + e.what());
    }
  }
  const std::string path = paths::kAllFreePlaySongs;
  try {
    auto all = Resources::Load<AllFreePlaySongs>(path);
    const auto expect = static_cast<size_t>(paths::kFreePlaySongCount);
    auto count = [&](const char* list, size_t n) {
      if (n != expect)
        out.push_back(path + ": " + list + " has " + std::to_string(n) + " entries, not " +
                      std::to_string(expect));
    };
    count("listSongData", all->listSongData.size());
    count("listInst", all->listInst.size());
    count("listVoices", all->listVoices.size());
  } catch (const std::exception& e) {
    out.push_back(path + ": " + e.what());
  }
}

}  // namespace

std::vector<std::string> CheckContent() {
  std::vector<std::string> out;
  CheckWeeks(out);
  CheckFreePlay(out);
  return out;
}

void LogContentViolationsOnce() {
  static bool done = false;
  if (done) return;
  done = true;
  for (const std::string& v : CheckContent()) Debug::LogError("content: " + v);
}

}  // namespace arrowsong
