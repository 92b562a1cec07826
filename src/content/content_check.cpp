/*
 * Walks the story weeks, then the free-play cards and their catalogue, and turns broken rules into
 * text lines instead of stopping at the first. One Checker carries the output list and the paths
 * already examined through both walks, so a chart or clip shared by a week and the catalogue is
 * opened once and reported under the week. Errors thrown while loading are caught file by file and
 * become lines too, so an unreadable file does not hide the problems of the next. A shallow run
 * reads just the JSON assets; a deep run also parses the charts and decodes the clips.
 */
#include "content/content_check.hpp"

#include <set>

#include "content/chart.hpp"
#include "content/content_assets.hpp"
#include "content/progress_store.hpp"
#include "content/resource_paths.hpp"
#include "platform/core/log.hpp"
#include "platform/data/resources.hpp"
#include "platform/media/audio_clip.hpp"

namespace arrowsong {
namespace {

const std::vector<std::string> kAssetExtensions = {".json"};
const std::vector<std::string> kChartExtensions = {".json", ".txt", ""};
const std::vector<std::string> kClipExtensions = {".ogg", ".wav", ""};

bool Exists(const std::string& path) {
  return Resources::Resolve(path, kAssetExtensions).has_value();
}

// The file a resource path names, relative to the asset root, or the path itself when none does.
std::string FileName(const std::string& path, const std::vector<std::string>& extensions) {
  if (auto file = Resources::Resolve(path, extensions))
    return file->lexically_relative(Resources::Root()).string();
  return path;
}

// One line per problem, always starting with the file it is in. Readers' errors already start
// with it.
void Add(std::vector<std::string>& out, const std::string& file, const std::string& problem) {
  // rfind with position 0 is a prefix test. With file "a.json", the problem "a.json: bad value" is
  // kept as it is, while "no samples" becomes "a.json: no samples".
  out.push_back(problem.rfind(file + ":", 0) == 0 ? problem : file + ": " + problem);
}

// State of one run. The list belongs to the caller and must outlive the checker, and since the
// sets of seen paths are not cleared, a second run needs a new checker.
class Checker {
 public:
  Checker(bool deep, std::vector<std::string>& out) : deep_(deep), out_(out) {}

  // A chart named by `owner`: it must exist and read as a chart the game can play.
  void Chart(const std::string& owner, const std::string& path) {
    // The deep test comes first, so a shallow run records nothing. A path seen before fails the
    // insert and is skipped, which means a missing chart is reported for the first owner that
    // names it.
    if (!deep_ || !checkedCharts_.insert(path).second) return;
    if (!Resources::Resolve(path, kChartExtensions)) {
      Add(out_, owner, "chart \"" + path + "\" is missing");
      return;
    }
    // From here on the problem lies in the chart and not in the file naming it, so lines start
    // with the chart's file.
    const std::string file = FileName(path, kChartExtensions);
    try {
      const Root root = ReadChart(Resources::Load<TextAsset>(path)->text);
      for (const ChartProblem& p : ValidateChart(root))
        Add(out_, file, "not playable: " + p.where + ": " + p.problem);
    } catch (const std::exception& e) {
      Add(out_, file, e.what());
    }
  }

  // A clip named by `owner`; an empty path names none, which `needed` forbids.
  void Clip(const std::string& owner, const std::string& path, bool needed, const char* what) {
    // Tested before the deep flag and before the set of seen paths: a shallow run still finds a
    // missing vocal track, and each entry that lacks one gets its own line.
    if (path.empty()) {
      if (needed) Add(out_, owner, std::string("no ") + what + " clip, but its week needs one");
      return;
    }
    if (!deep_ || !checkedClips_.insert(path).second) return;
    const auto file = Resources::Resolve(path, kClipExtensions);
    if (!file) {
      Add(out_, owner, std::string(what) + " clip \"" + path + "\" is missing");
      return;
    }
    try {
      // Decoded and let go at once: a check of every clip must not hold them all.
      if (AudioClip::LoadFile(*file)->frames() == 0)
        Add(out_, FileName(path, kClipExtensions), "the clip has no samples");
    } catch (const std::exception& e) {
      Add(out_, FileName(path, kClipExtensions), e.what());
    }
  }

  void Weeks() {
    // The loop below ends at the first index that does not exist, so without this test a tree with
    // no weeks would pass in silence.
    if (!Exists(paths::WeekAsset(0))) Add(out_, paths::WeekAsset(0), "missing story week");
    // Weeks have to be numbered without a gap to be reached: with weeks 0, 1 and 3 the loop ends
    // at 2.
    for (int n = 0; Exists(paths::WeekAsset(n)); ++n) {
      const std::string path = paths::WeekAsset(n);
      const std::string file = FileName(path, kAssetExtensions);
      try {
        auto w = Resources::Load<Week>(path);
        const size_t len = w->normal.size();
        // Comparing the other four lists with normal is enough to prove all five equal. A mismatch
        // is reported and the entries are still checked one by one.
        if (w->easy.size() != len || w->hard.size() != len || w->insts.size() != len ||
            w->voices.size() != len)
          Add(out_, file,
              "lists differ in length (normal " + std::to_string(len) + ", easy " +
                  std::to_string(w->easy.size()) + ", hard " + std::to_string(w->hard.size()) +
                  ", insts " + std::to_string(w->insts.size()) + ", voices " +
                  std::to_string(w->voices.size()) + ")");
        for (const auto* list : {&w->normal, &w->easy, &w->hard})
          for (const ChartAsset& chart : *list) Chart(file, chart.path);
        for (const ClipAsset& clip : w->insts) Clip(file, clip.path, true, "instrumental");
        // Week 0 may leave a vocal path empty; week 1 and later may not.
        for (const ClipAsset& clip : w->voices)
          Clip(file, clip.path, n >= kFirstVocalWeek, "vocal");
      } catch (const std::exception& e) {
        Add(out_, file, e.what());
      }
    }
  }

  void FreePlay() {
    std::set<std::string> names;
    // -1 stands for a card that is missing or did not load. It is below kFirstVocalWeek, so the
    // catalogue check further down demands no vocal track for a song whose week is unknown.
    std::vector<int> weeks(paths::kFreePlaySongCount, -1);
    for (int i = 0; i < paths::kFreePlaySongCount; ++i) {
      const std::string path = paths::FreePlayCard(i);
      if (!Exists(path)) {
        Add(out_, path, "missing free-play card");
        continue;
      }
      const std::string file = FileName(path, kAssetExtensions);
      try {
        // The reader refuses a name that clashes with a progress key.
        const auto card = Resources::Load<FreePlaySong>(path);
        weeks[static_cast<size_t>(i)] = card->week;
        // The card that comes later in the numbering is the one reported; the first holder of the
        // name gets no line.
        if (!names.insert(card->songNames).second)
          Add(out_, file, "song name \"" + card->songNames + "\" is used by another song");
      } catch (const std::exception& e) {
        Add(out_, file, e.what());
      }
    }
    const std::string path = paths::kAllFreePlaySongs;
    const std::string file = FileName(path, kAssetExtensions);
    try {
      auto all = Resources::Load<AllFreePlaySongs>(path);
      const auto expect = static_cast<size_t>(paths::kFreePlaySongCount);
      auto count = [&](const char* list, size_t n) {
        if (n != expect)
          Add(out_, file,
              std::string(list) + " has " + std::to_string(n) + " entries, not " +
                  std::to_string(expect));
      };
      count("listSongData", all->listSongData.size());
      count("listInst", all->listInst.size());
      count("listVoices", all->listVoices.size());
      // The owner text includes the position, as in listSongData[3], so a missing chart can be
      // traced to its entry.
      for (size_t i = 0; i < all->listSongData.size(); ++i)
        Chart(file + " listSongData[" + std::to_string(i) + "]", all->listSongData[i].path);
      for (size_t i = 0; i < all->listInst.size(); ++i)
        Clip(file + " listInst[" + std::to_string(i) + "]", all->listInst[i].path, true,
             "instrumental");
      // The list may be longer than the cards, which count has already reported. The bound on i
      // stops such extra entries from reading past weeks, and they may have no vocal clip.
      for (size_t i = 0; i < all->listVoices.size(); ++i) {
        // A song of a vocal week is decided by its vocal track, so it must have one.
        const bool vocalWeek = i < weeks.size() && weeks[i] >= kFirstVocalWeek;
        Clip(file + " listVoices[" + std::to_string(i) + "] (card " +
                 paths::FreePlayCard(static_cast<int>(i)) + ")",
             all->listVoices[i].path, vocalWeek, "vocal");
      }
    } catch (const std::exception& e) {
      Add(out_, file, e.what());
    }
  }

 private:
  bool deep_;
  std::vector<std::string>& out_;
  std::set<std::string> checkedCharts_, checkedClips_;
};

}  // namespace

std::vector<std::string> CheckContent(bool deep) {
  std::vector<std::string> out;
  Checker checker(deep, out);
  checker.Weeks();
  checker.FreePlay();
  return out;
}

void LogContentViolationsOnce() {
  static bool done = false;
  if (done) return;
  // Set before the check runs, so a check that throws is not tried again either.
  done = true;
  for (const std::string& v : CheckContent()) Debug::LogError("content: " + v);
}

}  // namespace arrowsong
