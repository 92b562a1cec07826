// osu!mania beatmaps (.osu) and their archives (.osz): 4-key beatmaps only, lanes from the x
// position, holds from the hold objects, difficulties by star order within the set.

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <sstream>

#include "content/import_song.hpp"
#include "content/player_songs.hpp"
#include "platform/data/zip_archive.hpp"

namespace arrowsong {
namespace fs = std::filesystem;
namespace {

constexpr int kManiaMode = 3;
constexpr int kKeys = 4;
constexpr double kPlayfieldWidth = 512;
constexpr int kHoldType = 128;
// Beatmaps of file format 4 and older are played 24 ms later than their times say.
constexpr int kEarlyVersion = 5, kEarlyVersionOffsetMs = 24;

std::string Trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r\n\xEF\xBB\xBF");
  if (b == std::string::npos) return {};
  const auto e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Reads a whole number from text that must be numeric to its end; a fraction is floored, so
// "1234.7" gives 1234 and "-0.5" gives -1. On failure out keeps its value, and callers use it only
// on success.
bool Integer(const std::string& text, long long& out) {
  const std::string t = Trim(text);
  if (t.empty()) return false;
  char* end = nullptr;
  const double v = std::strtod(t.c_str(), &end);  // osu! writes some times with a fraction
  if (end != t.c_str() + t.size() || !std::isfinite(v)) return false;
  // Beyond any song's length; also keeps the conversion below defined.
  constexpr double kLimit = 1e12;
  if (std::abs(v) > kLimit) return false;
  out = static_cast<long long>(std::floor(v));
  return true;
}

bool IsOsuName(const std::string& name) {
  return Lower(fs::path(name).extension().string()) == ".osu";
}

}  // namespace

// Notes per second between the first and last note, used to rank a set; it needs the notes in time
// order, as ReadOsuBeatmap leaves them. 301 notes over 60 seconds give about 5.02. A span under
// one second counts as one, which avoids a division by zero when all notes share a time.
double OsuBeatmap::Stars() const {
  if (notes.size() < 2) return static_cast<double>(notes.size());
  const double seconds = std::max(1.0, (notes.back().ms - notes.front().ms) / 1000.0);
  return static_cast<double>(notes.size()) / seconds;
}

// Reads the text in one pass, remembering the current section, and judges mode, key count, notes
// and audio name after the loop, so the order of the sections does not matter. Throws ImportError
// when the text is not a usable 4-key beatmap; callers reading a set catch it per beatmap.
OsuBeatmap ReadOsuBeatmap(const std::string& text, const std::string& origin) {
  OsuBeatmap map;
  std::stringstream in(text);
  std::string line, section;
  // Version 14 stands when the header's number cannot be read, so such a beatmap gets no
  // early-format offset.
  int version = 14, mode = 0;
  // Stays -1 without a CircleSize, which then fails the key check.
  double keys = -1;
  bool sawHeader = false, sawMode = false;
  int lineNo = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    line = Trim(line);
    if (line.empty() || line.rfind("//", 0) == 0) continue;
    if (!sawHeader) {
      sawHeader = true;
      const std::string head = "osu file format v";
      if (line.rfind(head, 0) != 0) throw ImportError(origin + ": not an osu! beatmap");
      long long v = 0;
      if (Integer(line.substr(head.size()), v)) version = static_cast<int>(v);
      continue;
    }
    if (line.front() == '[' && line.back() == ']') {
      section = line.substr(1, line.size() - 2);
      continue;
    }
    if (section == "HitObjects") {
      std::vector<std::string> f;
      std::stringstream fields(line);
      std::string part;
      while (std::getline(fields, part, ',')) f.push_back(part);
      long long x = 0, time = 0, type = 0;
      // The fields are x, y, time, type and hit sound, then optional extras; y is not used here.
      if (f.size() < 5 || !Integer(f[0], x) || !Integer(f[2], time) || !Integer(f[3], type))
        throw ImportError(origin + ": line " + std::to_string(lineNo) + " is not a hit object");
      // Clamped while still a double: a far-off x must not overflow the conversion.
      const double column = std::floor(static_cast<double>(x) * kKeys / kPlayfieldWidth);
      // Each lane is 128 wide: x 64 gives lane 0, 192 lane 1 and 448 lane 3, while 512 would give
      // 4 and is clamped to 3.
      const int lane = static_cast<int>(std::clamp(column, 0.0, double{kKeys - 1}));
      ChartNote n{static_cast<double>(time), lane, 0};
      // The type is a set of bits, so the hold bit is tested alone and others may be set beside
      // it.
      if (type & kHoldType) {
        long long end = 0;
        const std::string extras = f.size() > 5 ? f[5] : "";
        // The end time leads the extras up to the first colon: "1500:0:0:0:0:" gives 1500. With no
        // sixth field the text is empty and Integer fails.
        if (!Integer(extras.substr(0, extras.find(':')), end))
          throw ImportError(origin + ": line " + std::to_string(lineNo) +
                            " is a hold without an end time");
        // An end before the start leaves a plain tap with hold 0.
        n.holdMs = std::max(0.0, static_cast<double>(end - time));
      }
      map.notes.push_back(n);
      continue;
    }
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    // Split at the first colon only, so a title such as "A: B" keeps its own colon.
    const std::string key = Trim(line.substr(0, colon)), value = Trim(line.substr(colon + 1));
    long long v = 0;
    if (section == "General") {
      if (key == "AudioFilename") map.audioFilename = value;
      if (key == "AudioLeadIn" && Integer(value, v)) {
        // Kept as it is (the import refuses one longer than the game plays), within an int.
        map.leadInMs = static_cast<int>(std::clamp<long long>(v, 0, INT32_MAX));
        map.leadInWhere = origin + ": line " + std::to_string(lineNo) + ": AudioLeadIn";
      }
      if (key == "Mode" && Integer(value, v)) mode = static_cast<int>(v), sawMode = true;
    } else if (section == "Metadata") {
      if (key == "Title") map.title = value;
      if (key == "Artist") map.artist = value;
      if (key == "TitleUnicode") map.titleUnicode = value;
      if (key == "ArtistUnicode") map.artistUnicode = value;
      if (key == "Version") map.version = value;
    } else if (section == "Difficulty") {
      if (key == "CircleSize") keys = std::atof(value.c_str());
      if (key == "OverallDifficulty") map.overallDifficulty = std::atof(value.c_str());
    }
  }
  if (!sawHeader) throw ImportError(origin + ": not an osu! beatmap");
  // A beatmap without a Mode line is refused like one of another mode; the message then shows Mode
  // 0.
  if (!sawMode || mode != kManiaMode)
    throw ImportError(origin + ": not an osu!mania beatmap (Mode: " + std::to_string(mode) +
                      "); only 4-key mania beatmaps are read");
  // Compared as a double, so 4.5 keys are refused and not cut down to 4.
  if (keys != kKeys) {
    std::ostringstream k;
    k << keys;
    throw ImportError(origin + ": a " + k.str() +
                      "-key beatmap; only 4-key beatmaps (CircleSize: 4) are read");
  }
  if (map.notes.empty()) throw ImportError(origin + ": the beatmap has no hit objects");
  if (map.audioFilename.empty()) throw ImportError(origin + ": no AudioFilename");
  // Only the start moves: holdMs is a length, so the end of a hold shifts with it.
  if (version < kEarlyVersion)
    for (ChartNote& n : map.notes) n.ms += kEarlyVersionOffsetMs;
  std::stable_sort(map.notes.begin(), map.notes.end(),
                   [](const ChartNote& a, const ChartNote& b) { return a.ms < b.ms; });
  return map;
}

// Turns one set of beatmaps into a song of at most three charts, easiest first. The caller still
// has to supply the audio, by file or by bytes, from the audioName set here.
ImportedSong SongFromOsuSet(std::vector<OsuBeatmap> maps, std::map<std::string, int> leftOut) {
  ImportedSong song;
  song.leftOut = std::move(leftOut);
  if (maps.empty()) throw ImportError("no 4-key osu!mania beatmap");
  // Easiest first; equal stars by overall difficulty, then by name, so the order is stable.
  std::stable_sort(maps.begin(), maps.end(), [](const OsuBeatmap& a, const OsuBeatmap& b) {
    if (a.Stars() != b.Stars()) return a.Stars() < b.Stars();
    if (a.overallDifficulty != b.overallDifficulty)
      return a.overallDifficulty < b.overallDifficulty;
    return a.version < b.version;
  });
  // One beatmap is normal; two are normal and hard; from three on, the set is split in three by
  // star order and the hardest of each part is taken.
  const std::size_t n = maps.size();
  std::array<std::optional<std::size_t>, 3> slot;
  // With five beatmaps p * 3 / n runs 0, 0, 1, 1, 2, so the slots end with beatmaps 1, 3 and 4
  // while 0 and 2 are counted as left out. Later means harder, so the last one into a slot stays.
  for (std::size_t p = 0; p < n; ++p) {
    int diff;
    if (n == 1)
      diff = kDiffNormal;
    else if (n == 2)
      diff = p == 0 ? kDiffNormal : kDiffHard;
    else
      diff = kDiffsEasyFirst[p * 3 / n];
    auto& s = slot[static_cast<std::size_t>(diff)];
    if (s) ++song.leftOut["the beatmap \"" + maps[*s].version + "\""];
    s = p;
  }
  // The hardest beatmap speaks for the set: its title, artist, audio and lead-in are used. It
  // always keeps a slot and matches its own audio, so at least one chart remains.
  const OsuBeatmap& lead = maps.back();
  // The original script's title when there is one, the romanised one beside it.
  song.title = lead.titleUnicode.empty() ? lead.title : lead.titleUnicode;
  song.artist = lead.artistUnicode.empty() ? lead.artist : lead.artistUnicode;
  if (song.title != lead.title) song.titleTranslit = lead.title;
  if (song.artist != lead.artist) song.artistTranslit = lead.artist;
  song.audioName = lead.audioFilename;
  song.leadInMs = lead.leadInMs;
  song.leadInWhere = lead.leadInWhere;
  for (int diff : kDiffsEasyFirst) {
    const auto& s = slot[static_cast<std::size_t>(diff)];
    if (!s) continue;
    OsuBeatmap& m = maps[*s];
    if (Lower(m.audioFilename) != Lower(lead.audioFilename)) {
      ++song.leftOut["the beatmap \"" + m.version + "\" (other audio)"];
      continue;
    }
    song.charts.push_back({diff, std::move(m.notes)});
  }
  return song;
}

// A lone beatmap goes through the same path as a set of one, so it becomes the normal chart.
ImportedSong ReadOsuFile(const fs::path& file) {
  OsuBeatmap map = ReadOsuBeatmap(ReadSourceText(file), file.filename().string());
  const fs::path audio = FindSourceFile(file.parent_path(), map.audioFilename);
  if (audio.empty())
    throw ImportError(file.filename().string() + ": the audio file \"" + map.audioFilename +
                      "\" is not in the beatmap's folder");
  std::vector<OsuBeatmap> set;
  set.push_back(std::move(map));
  ImportedSong song = SongFromOsuSet(std::move(set), {});
  song.audioFile = audio;
  return song;
}

// Works from memory: beatmaps are parsed from unpacked bytes and the audio goes into audioBytes,
// which InstallSong takes before audioFile.
ImportedSong ReadOsuArchive(const fs::path& file) {
  ZipLimits limits;
  limits.maxEntryBytes = kMaxAudioBytes;
  std::vector<OsuBeatmap> maps;
  std::map<std::string, int> leftOut;
  try {
    const ZipArchive zip(file, limits);
    const auto& entries = zip.entries();
    std::string firstProblem;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (entries[i].directory || !IsOsuName(entries[i].name)) continue;
      // Thrown outside the inner try, so an oversized beatmap refuses the whole archive; the check
      // on the listed size comes before the entry is unpacked.
      if (entries[i].size > kMaxSourceBytes)
        throw ImportError(file.filename().string() + ": \"" + entries[i].name + "\" is " +
                          std::to_string(entries[i].size >> 20) + " MB; chart files over " +
                          std::to_string(kMaxSourceBytes >> 20) + " MB are refused");
      const auto bytes = zip.Read(i);
      try {
        maps.push_back(ReadOsuBeatmap(std::string(bytes.begin(), bytes.end()), entries[i].name));
      } catch (const ImportError& e) {
        // Beatmaps of other modes or key counts share the set; they are left out.
        if (firstProblem.empty()) firstProblem = e.what();
        ++leftOut["beatmaps that are not 4-key mania"];
      }
    }
    if (maps.empty())
      throw ImportError(file.filename().string() + ": no 4-key osu!mania beatmap" +
                        (firstProblem.empty() ? std::string(" (no .osu file inside)")
                                              : " (" + firstProblem + ")"));
    ImportedSong song = SongFromOsuSet(std::move(maps), std::move(leftOut));
    // Archives name their entries with '/'; beatmaps made on Windows may use '\\'.
    std::string want = Lower(song.audioName);
    std::replace(want.begin(), want.end(), '\\', '/');
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (entries[i].directory || Lower(entries[i].name) != want) continue;
      song.audioBytes = zip.Read(i);
      return song;
    }
    throw ImportError(file.filename().string() + ": the audio file \"" + song.audioName +
                      "\" is not in the archive");
  } catch (const ZipError& e) {
    // Callers then meet archive failures as ImportError, like the other refusals here.
    throw ImportError(e.what());
  }
}

}  // namespace arrowsong
