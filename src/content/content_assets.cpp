#include "content/content_assets.hpp"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "content/player_songs.hpp"
#include "content/progress_store.hpp"
#include "content/resource_paths.hpp"
#include "platform/core/log.hpp"
#include "platform/data/json_reader.hpp"

namespace arrowsong {
namespace {

// The files name their resources by path; the assets hold them as paths loaded on use.
struct WeekFile {
  std::vector<std::string> normal, easy, hard, insts, voices;
  static void Describe(JsonSchema<WeekFile>& s) {
    s.Field("normal", &WeekFile::normal)
        .Field("easy", &WeekFile::easy)
        .Field("hard", &WeekFile::hard);
    s.Field("insts", &WeekFile::insts).Field("voices", &WeekFile::voices);
  }
};

struct CardFile {
  std::string playerLogos;
  std::string songNames;
  std::int32_t price = 0;
  std::int32_t week = 0;
  static void Describe(JsonSchema<CardFile>& s) {
    s.Field("playerLogos", &CardFile::playerLogos).Field("songNames", &CardFile::songNames);
    s.Field("price", &CardFile::price).Field("week", &CardFile::week);
  }
};

struct CatalogueFile {
  std::vector<std::string> listSongData, listInst, listVoices;
  static void Describe(JsonSchema<CatalogueFile>& s) {
    s.Field("listSongData", &CatalogueFile::listSongData);
    s.Field("listInst", &CatalogueFile::listInst).Field("listVoices", &CatalogueFile::listVoices);
  }
};

template <class T>
std::vector<Asset<T>> Paths(const std::vector<std::string>& paths) {
  std::vector<Asset<T>> out;
  out.reserve(paths.size());
  for (const std::string& p : paths) out.push_back(Asset<T>{p});
  return out;
}

// A reader error names the file as well as the place in it.
template <class F>
F ReadFile(const std::string& json, const std::string& origin) {
  try {
    return ReadJson<F>(json);
  } catch (const JsonError& e) {
    throw JsonError(origin + ": " + e.where(), e.problem());
  }
}

// The JSON text of a content asset, or nothing when no file holds that path.
std::optional<std::string> AssetText(const std::string& path) {
  auto file = Resources::Resolve(path, {".json"});
  if (!file) return std::nullopt;
  std::ifstream in(*file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + file->string() + ": " + std::strerror(errno));
  std::ostringstream text;
  text << in.rdbuf();
  return std::move(text).str();
}

template <class T, class Read>
void RegisterAssetLoader(Read read) {
  Resources::RegisterLoader<T>([read](const std::string& path) -> std::shared_ptr<const T> {
    auto text = AssetText(path);
    if (!text) return nullptr;
    // Errors name the file (relative to the asset root), which is what a modder opens.
    const auto file = Resources::Resolve(path, {".json"});
    const std::string origin = file ? file->lexically_relative(Resources::Root()).string() : path;
    return std::make_shared<const T>(read(*text, origin));
  });
}

}  // namespace

Week ReadWeek(const std::string& json, const std::string& origin) {
  const auto f = ReadFile<WeekFile>(json, origin);
  Week w;
  w.normal = Paths<TextAsset>(f.normal);
  w.easy = Paths<TextAsset>(f.easy);
  w.hard = Paths<TextAsset>(f.hard);
  w.insts = Paths<AudioClip>(f.insts);
  w.voices = Paths<AudioClip>(f.voices);
  return w;
}

FreePlaySong ReadFreePlaySong(const std::string& json, const std::string& origin) {
  const auto f = ReadFile<CardFile>(json, origin);
  // Its name is its unlock key: "coins" would write 0 over the balance.
  if (keys::IsReservedKeyName(f.songNames))
    throw ContentError(
        origin + ": song name \"" + f.songNames +
        "\" clashes with a progress key (names with a slash, the game's own keys and "
        "names ending in _price are reserved)");
  return FreePlaySong{Asset<SpriteAsset>{f.playerLogos}, f.songNames, f.price, f.week, {}};
}

AllFreePlaySongs ReadAllFreePlaySongs(const std::string& json, const std::string& origin) {
  const auto f = ReadFile<CatalogueFile>(json, origin);
  return AllFreePlaySongs{Paths<TextAsset>(f.listSongData), Paths<AudioClip>(f.listInst),
                          Paths<AudioClip>(f.listVoices)};
}

FreePlaySong LoadFreePlayCard(int index) {
  const std::string path = paths::FreePlayCard(index);
  try {
    return *Resources::Load<FreePlaySong>(path);
  } catch (const std::exception& e) {
    Debug::LogError("free-play card " + path + " is unavailable: " + e.what());
    FreePlaySong card;
    card.unavailable = e.what();
    return card;
  }
}

const std::vector<ChartAsset>& WeekCharts(const Week& week, int diff) {
  if (diff == kDiffEasy) return week.easy;
  if (diff == kDiffHard) return week.hard;
  return week.normal;
}

ChartAsset FreePlayChart(const AllFreePlaySongs& all, int card, int week, int diff) {
  const ChartAsset& normal = all.listSongData.at(static_cast<size_t>(card));
  if (diff != kDiffEasy && diff != kDiffHard) return normal;
  const std::string weekPath = paths::WeekAsset(week);
  if (!Resources::Resolve(weekPath, {".json"})) return normal;
  const auto lists = Resources::Load<Week>(weekPath);
  const std::vector<ChartAsset>& other = diff == kDiffEasy ? lists->easy : lists->hard;
  for (size_t place = 0; place < lists->normal.size(); ++place)
    if (lists->normal[place].path == normal.path && place < other.size() && !other[place].empty())
      return other[place];
  return normal;
}

std::shared_ptr<const AudioClip> LoadClip(const ClipAsset& clip) {
  if (clip.empty()) return nullptr;
  // Decoded songs are large: each is kept only while a scene plays it, so a long session holds
  // the current song's clips, not every song it ever played.
  auto loaded = Resources::LoadWhileUsed<AudioClip>(clip.path);
  // A track with no samples is over as soon as it starts; a vocal one ends its song at once.
  if (loaded && loaded->frames() == 0)
    Debug::LogWarning("audio clip " + clip.path + " has no samples; it plays as silence");
  return loaded;
}

void RegisterContentLoaders() {
  RegisterAssetLoader<Week>(ReadWeek);
  RegisterAssetLoader<FreePlaySong>(ReadFreePlaySong);
  RegisterAssetLoader<AllFreePlaySongs>(ReadAllFreePlaySongs);
}

}  // namespace arrowsong
