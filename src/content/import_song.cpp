/*
 * Turns a song source into a folder the game can play. ReadSongSource picks a reader by the
 * folder's contents or the file's extension, and the reader fills an ImportedSong; InstallSong
 * then settles title, audio type and lead-in and writes charts, audio and manifest into a locked
 * working folder. That folder is read back and checked before a rename, under the songs folder's
 * lock, puts it in place. A refusal is thrown as ImportError and a requested stop as
 * ImportStopped, and the working folder's destructor clears up after either.
 */
#include "content/import_song.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <utility>

#include "content/chart.hpp"
#include "content/player_songs.hpp"
#include "content/progress_store.hpp"
#include "platform/core/utf8.hpp"
#include "platform/media/mp3.hpp"
#include "platform/media/ogg.hpp"
#include "platform/media/wav.hpp"

namespace arrowsong {
namespace fs = std::filesystem;
namespace {

constexpr std::size_t kEntriesPerSection = 16;
// Two notes of one lane closer than this are one note.
constexpr double kSameNoteMs = 0.5;

// Works byte by byte; the cast to unsigned char is needed because tolower is undefined for a
// negative char.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char esc[8];
          std::snprintf(esc, sizeof esc, "\\u%04x", c);
          out += esc;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

// Milliseconds to three places, without trailing zeros.
std::string Ms(double ms) {
  // 1234.5 prints as "1234.500" and ends as "1234.5"; 1000 prints as "1000.000", and the stripping
  // stops at the point, so it ends as "1000". A tiny negative such as -0.0001 rounds to "-0" and
  // is written as "0".
  char text[48];
  std::snprintf(text, sizeof text, "%.3f", std::round(ms * 1000.0) / 1000.0);
  std::string s = text;
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  if (s == "-0") s = "0";
  return s;
}

// ".ogg", ".wav" or ".mp3" by what the bytes hold, or empty.
std::string AudioExtension(std::span<const uint8_t> head) {
  if (LooksLikeOgg(head)) return ".ogg";
  if (LooksLikeWav(head)) return ".wav";
  if (LooksLikeMp3(head)) return ".mp3";
  return {};
}

// The game's chart, with every note in a player section; notes on no lane and repeated notes are
// counted into `leftOut`.
std::vector<ChartNote> NotesOfOwnChart(const Root& root, std::map<std::string, int>& leftOut,
                                       double shiftMs) {
  std::vector<ChartNote> notes;
  int opponent = 0;
  for (const ChartSection& section : root.song.notes) {
    // Sections of the opponent keep their notes in the result; the count only tells the player so,
    // and empty sections do not add to it.
    if (!section.mustHitSection && !section.sectionNotes.empty()) ++opponent;
    for (const auto& e : section.sectionNotes) {
      const float lane = e[kNoteEntryLane];
      // Compared with the four exact values, so 1.5, -1 and 4 are refused alike and the cast to
      // int below loses nothing.
      if (lane != 0 && lane != 1 && lane != 2 && lane != 3) {
        ++leftOut["entries on no lane"];
        continue;
      }
      // The shift takes off a lead-in already in the stored times; a negative hold becomes a tap.
      notes.push_back({static_cast<double>(e[kNoteEntryTime]) - shiftMs, static_cast<int>(lane),
                       std::max(0.0, static_cast<double>(e[kNoteEntryHold]))});
    }
  }
  if (opponent) leftOut["opponent sections (played by the player now)"] += opponent;
  return notes;
}

// Text that does not parse and a chart that breaks the game's rules both end as ImportError; of
// several problems the first is shown.
Root CheckedOwnChart(const fs::path& file) {
  Root root;
  try {
    root = ReadChart(ReadSourceText(file));
  } catch (const JsonError& e) {
    throw ImportError(file.filename().string() + ": not a valid chart: " + e.what());
  }
  const auto problems = ValidateChart(root);
  if (!problems.empty())
    throw ImportError(file.filename().string() + ": not a valid chart: " + problems[0].where +
                      ": " + problems[0].problem);
  return root;
}

// Looks for the word anywhere in the name: "song-HARD" is hard, a name with both words is easy,
// and one with neither is normal.
int DiffFromName(const std::string& stem) {
  const std::string s = Lower(stem);
  if (s.find("easy") != std::string::npos) return kDiffEasy;
  if (s.find("hard") != std::string::npos) return kDiffHard;
  return kDiffNormal;
}

std::string FirstAudioBeside(const fs::path& dir, const std::string& stem) {
  // The order is the preference when several exist; an error while looking counts as absent.
  for (const char* ext : {".ogg", ".wav", ".mp3"}) {
    std::error_code ec;
    if (fs::is_regular_file(dir / (stem + ext), ec)) return stem + ext;
  }
  return {};
}

// Where a note list starts, so a lead-in can be added when the first note comes too early.
double FirstNoteMs(const ImportedSong& song) {
  // Without a note this stays 1e300, so InstallSong sees nothing too early and adds no lead-in.
  double first = 1e300;
  for (const ImportedChart& c : song.charts)
    for (const ChartNote& n : c.notes) first = std::min(first, n.ms);
  return first;
}

// Sorted, one note per lane and moment, holds kept over taps.
std::vector<ChartNote> Tidy(std::vector<ChartNote> notes, int& repeated) {
  std::stable_sort(notes.begin(), notes.end(), [](const ChartNote& a, const ChartNote& b) {
    return a.ms != b.ms ? a.ms < b.ms : a.lane < b.lane;
  });
  std::vector<ChartNote> out;
  out.reserve(notes.size());
  // Index in out of the last note kept in each lane; lanes must be 0 to 3.
  std::array<std::optional<std::size_t>, 4> last{};
  for (const ChartNote& n : notes) {
    auto& l = last[static_cast<std::size_t>(n.lane)];
    // The distance is taken from the kept note, not from the one just merged: of 1000, 1000.4 and
    // 1000.8 in one lane the second merges and the third stays. A tap at 1000 and a 250 ms hold at
    // 1000.3 become one note at 1000 holding 250.
    if (l && n.ms - out[*l].ms < kSameNoteMs) {
      out[*l].holdMs = std::max(out[*l].holdMs, n.holdMs);
      ++repeated;
      continue;
    }
    l = out.size();
    out.push_back(n);
  }
  return out;
}

void WriteFile(const fs::path& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
  // Closed before the test so that a failure to flush the last bytes is seen too.
  out.close();
  // Named as it will be in the song's folder: the working folder goes with the failed import.
  if (!out)
    throw ImportError("cannot write " + file.filename().string() + " into the songs folder");
}

// An open file or folder, closed with its owner; a lock taken on it goes with it.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() { Close(); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  // The source is left at -1, so its destructor closes nothing and the descriptor has one owner.
  Descriptor(Descriptor&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  Descriptor& operator=(Descriptor&& o) noexcept {
    if (this != &o) {
      Close();
      fd_ = std::exchange(o.fd_, -1);
    }
    return *this;
  }
  int get() const { return fd_; }
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// A failed open gives -1, which callers test. Close-on-exec keeps a started program from
// inheriting the descriptor and, with it, the lock.
Descriptor OpenFolder(const fs::path& dir) {
  return Descriptor(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

// Whether `fd` is still the folder at `dir` (not removed or replaced meanwhile).
bool SameFolder(int fd, const fs::path& dir) {
  // A name can point at a new folder while fd still holds the old one; device and inode together
  // tell them apart.
  struct stat a {
  }, b{};
  return ::fstat(fd, &a) == 0 && ::stat(dir.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
         a.st_ino == b.st_ino;
}

// The songs folder's own lock, held while a song moves in or out of it: two imports of one title
// never move each other's folders about halfway.
class SongsFolderLock {
 public:
  explicit SongsFolderLock(const fs::path& songsDir) : fd_(OpenFolder(songsDir)) {
    if (fd_.get() < 0) throw ImportError("cannot open the songs folder " + songsDir.string());
    // Waits until the lock is free; a signal interrupting the wait is no failure, so it tries
    // again.
    while (::flock(fd_.get(), LOCK_EX) != 0)
      if (errno != EINTR) throw ImportError("cannot lock the songs folder " + songsDir.string());
  }

 private:
  Descriptor fd_;
};

// A folder under `songsDir` that only this import uses, removed unless it is kept. It is locked
// while its import lives, so another import never takes it for one a killed process left.
class Workspace {
 public:
  explicit Workspace(const fs::path& songsDir, const char* prefix = ".import-") {
    std::random_device rd;
    for (int attempt = 0; attempt < 16; ++attempt) {
      char name[32];
      std::snprintf(name, sizeof name, "%s%08x", prefix, rd());
      std::error_code ec;
      // False also when the name is taken, so another random name is tried, up to 16 in all.
      if (!fs::create_directory(songsDir / name, ec)) continue;
      Descriptor fd = OpenFolder(songsDir / name);
      // Between the folder's making and its lock another import may have cleared it away.
      if (fd.get() < 0 || ::flock(fd.get(), LOCK_EX) != 0 || !SameFolder(fd.get(), songsDir / name))
        continue;
      dir_ = songsDir / name;
      lock_ = std::move(fd);
      return;
    }
    throw ImportError("cannot make a working folder in " + songsDir.string());
  }
  // The members go after this body, so the folder is removed while its lock is still held.
  ~Workspace() {
    if (dir_.empty()) return;
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  Workspace(const Workspace&) = delete;
  Workspace& operator=(const Workspace&) = delete;
  const fs::path& dir() const { return dir_; }
  // To be called once the folder has been renamed away or must outlive this object; the destructor
  // then removes nothing.
  void Release() {
    dir_.clear();
    lock_.Close();
  }

 private:
  fs::path dir_;
  Descriptor lock_;
};

// Whether a workspace is held by a live import.
bool InUse(const fs::path& dir) {
  const Descriptor fd = OpenFolder(dir);
  if (fd.get() < 0) return false;
  // Does not wait: failing to take the lock is read as a live holder. A lock that is taken goes
  // again as fd closes on return.
  return ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0;
}

// Builds the result line, such as "X" by Y imported to songs/x: easy 120 notes, hard 300 notes;
// lead-in 500 ms. The counts are those after tidying, and a difficulty without a chart is passed
// over.
std::string Summary(const ImportedSong& song, const std::string& title, const std::string& folder,
                    const std::map<int, std::size_t>& counts, int leadInMs, bool replaced) {
  std::string line = "\"" + title + "\"";
  if (!song.titleTranslit.empty()) line += " (" + song.titleTranslit + ")";
  if (!song.artist.empty()) line += " by " + song.artist;
  line += replaced ? " replaced in songs/" : " imported to songs/";
  line += folder + ":";
  bool first = true;
  for (int d : kDiffsEasyFirst) {
    auto it = counts.find(d);
    if (it == counts.end()) continue;
    line += std::string(first ? " " : ", ") + DifficultyName(d) + " " + std::to_string(it->second) +
            " notes";
    first = false;
  }
  if (leadInMs > 0) line += "; lead-in " + std::to_string(leadInMs) + " ms";
  if (!song.leftOut.empty()) {
    line += "; left out:";
    bool firstOut = true;
    for (const auto& [what, n] : song.leftOut) {
      // A named chart reads as itself; anything counted reads with its count.
      const bool named = what.rfind("the ", 0) == 0;
      line += std::string(firstOut ? " " : ", ") + what;
      // A chart left out twice reads: the beatmap "A" x2, and once it has no number; a count
      // reads: entries on no lane 3.
      if (!named || n > 1) line += (named ? " x" : " ") + std::to_string(n);
      firstOut = false;
    }
  }
  return line;
}

}  // namespace

fs::path FindSourceFile(const fs::path& dir, const std::string& name) {
  std::vector<std::string> parts;
  std::string part;
  // The added slash ends the last part, so it is stored like the others. It also makes an empty
  // name, a leading slash or a doubled one show up as an empty part, which is refused.
  for (char c : name + '/') {
    if (c != '/' && c != '\\') {
      part += c;
      continue;
    }
    // Nothing absolute, nothing up or in place, nothing that hides a byte the system stops at.
    if (part.empty() || part == "." || part == ".." || part.find('\0') != std::string::npos)
      return {};
    parts.push_back(std::move(part));
    part.clear();
  }
  fs::path at = dir;
  std::error_code ec;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const bool last = i + 1 == parts.size();
    // The exact name first; otherwise the first, in name order, that differs only in case.
    fs::path found;
    const auto fits = [&](const fs::path& p) {
      // symlink_status does not follow links, so a link is neither file nor folder here and cannot
      // lead the search out of dir.
      const auto st = fs::symlink_status(p, ec);
      return !ec && (last ? fs::is_regular_file(st) : fs::is_directory(st));
    };
    if (fits(at / parts[i])) {
      found = at / parts[i];
    } else {
      std::vector<fs::path> same;
      const std::string want = Lower(parts[i]);
      for (const auto& e : fs::directory_iterator(at, ec))
        if (Lower(e.path().filename().string()) == want && fits(e.path())) same.push_back(e.path());
      if (same.empty()) return {};
      // The order of a directory listing is not fixed; taking the smallest path makes the choice
      // the same on each run.
      found = *std::min_element(same.begin(), same.end());
    }
    at = found;
  }
  return at;
}

std::string TrimSpace(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  const auto e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

std::string ReadSourceText(const fs::path& file) {
  std::error_code ec;
  const auto size = fs::file_size(file, ec);
  if (ec) throw ImportError(file.string() + ": cannot be read");
  // The size is checked before reading, so an oversized file is not pulled into memory; the shift
  // by 20 turns bytes into whole MB.
  if (size > kMaxSourceBytes)
    throw ImportError(file.string() + ": is " + std::to_string(size >> 20) +
                      " MB; chart files over " + std::to_string(kMaxSourceBytes >> 20) +
                      " MB are refused");
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return std::move(text).str();
}

std::string WriteChartJson(const std::string& title, const std::vector<ChartNote>& notes) {
  std::string out = "{\"song\": {\"song\": " + JsonString(title) +
                    ", \"speed\": 1, \"needsVoices\": false, \"notes\": [";
  // 40 notes make sections of 16, 16 and 8; an empty list leaves "notes" empty. The notes are
  // written in the order given, so the caller sorts them first, as Tidy does.
  for (std::size_t i = 0; i < notes.size(); i += kEntriesPerSection) {
    if (i) out += ", ";
    out += "{\"mustHitSection\": true, \"sectionNotes\": [";
    const std::size_t end = std::min(notes.size(), i + kEntriesPerSection);
    for (std::size_t k = i; k < end; ++k) {
      if (k > i) out += ", ";
      out += '[';
      // An entry is time, lane, hold: [1234.5, 2, 0] is a tap in lane 2.
      out += Ms(notes[k].ms);
      out += ", " + std::to_string(notes[k].lane) + ", ";
      out += Ms(notes[k].holdMs);
      out += ']';
    }
    out += "]}";
  }
  return out + "]}}\n";
}

// Reads a single chart file: title from the chart, difficulty from the file name, audio from files
// beside it. No manifest is read here, so there is no known lead-in and the times are taken
// without a shift.
ImportedSong ReadOwnChart(const fs::path& file) {
  const Root root = CheckedOwnChart(file);
  ImportedSong song;
  song.title = root.song.song;
  ImportedChart chart;
  chart.diff = DiffFromName(file.stem().string());
  chart.notes = NotesOfOwnChart(root, song.leftOut, 0);
  if (chart.notes.empty()) throw ImportError(file.filename().string() + ": the chart has no notes");
  song.charts.push_back(std::move(chart));
  const fs::path dir = file.parent_path();
  const std::string inst = FirstAudioBeside(dir, "inst");
  if (inst.empty())
    throw ImportError(file.filename().string() +
                      ": no instrumental track beside the chart (inst.ogg, inst.wav or inst.mp3)");
  song.audioFile = dir / inst;
  song.audioName = inst;
  // Vocals are optional: without such a file voicesFile stays empty and InstallSong writes no
  // voices entry.
  if (const std::string voices = FirstAudioBeside(dir, "voices"); !voices.empty())
    song.voicesFile = dir / voices;
  return song;
}

ImportedSong ReadOwnFolder(const fs::path& dir) {
  PlayerSong s = ReadPlayerSong(dir);
  if (!s.playable()) throw ImportError(dir.filename().string() + ": " + s.problem);
  ImportedSong song;
  song.title = s.title;
  song.artist = s.artist;
  song.leadInMs = s.leadInMs;
  for (int d : kDiffsEasyFirst) {
    if (!s.has(d)) continue;
    const Root root = CheckedOwnChart(dir / s.charts[d]);
    // InstallSong stores note times with the lead-in added, so it is taken off here and added
    // again on install: a stored 2500 with a lead-in of 500 becomes 2000, then 2500. Without this
    // each re-import would delay the notes further.
    ImportedChart chart{d, NotesOfOwnChart(root, song.leftOut, s.leadInMs)};
    if (chart.notes.empty()) throw ImportError(s.charts[d] + ": the chart has no notes");
    song.charts.push_back(std::move(chart));
  }
  song.audioFile = dir / s.inst;
  song.audioName = s.inst;
  if (!s.voices.empty()) song.voicesFile = dir / s.voices;
  if (!s.cover.empty()) song.coverFile = dir / s.cover;
  return song;
}

ImportedSong ReadSongSource(const fs::path& source) {
  std::error_code ec;
  const auto status = fs::status(source, ec);
  if (ec || !fs::exists(status)) throw ImportError(source.string() + ": no such file or folder");
  if (fs::is_directory(status)) {
    std::vector<fs::path> sm, ssc, osu, osz;
    for (const auto& e : fs::directory_iterator(source, ec)) {
      if (!e.is_regular_file(ec)) continue;
      const std::string ext = Lower(e.path().extension().string());
      if (ext == ".sm") sm.push_back(e.path());
      if (ext == ".ssc") ssc.push_back(e.path());
      if (ext == ".osu") osu.push_back(e.path());
      if (ext == ".osz") osz.push_back(e.path());
    }
    // A directory listing has no fixed order; after sorting, front() is the first by name on each
    // run.
    for (auto* list : {&sm, &ssc, &osu, &osz}) std::sort(list->begin(), list->end());
    const bool own = fs::exists(source / kManifestName, ec) ||
                     fs::exists(source / "easy.json", ec) ||
                     fs::exists(source / "normal.json", ec) || fs::exists(source / "hard.json", ec);
    if (own) return ReadOwnFolder(source);
    // .ssc carries all that .sm does and more; a pack often holds both.
    if (!ssc.empty()) return ReadStepMania(ssc.front());
    if (!sm.empty()) return ReadStepMania(sm.front());
    if (!osu.empty()) {
      std::vector<OsuBeatmap> maps;
      std::map<std::string, int> leftOut;
      std::string firstProblem;
      // One unreadable beatmap does not fail the folder: it is counted and the rest go on.
      for (const fs::path& f : osu) {
        try {
          maps.push_back(ReadOsuBeatmap(ReadSourceText(f), f.filename().string()));
        } catch (const ImportError& e) {
          if (firstProblem.empty()) firstProblem = e.what();
          ++leftOut["beatmaps that are not 4-key mania"];
        }
      }
      // With osu not empty, no map read means each one failed, so firstProblem is set.
      if (maps.empty()) throw ImportError(firstProblem);
      ImportedSong song = SongFromOsuSet(std::move(maps), std::move(leftOut));
      // Looked up after the set is merged, because the hardest beatmap decides which audio is
      // used.
      song.audioFile = FindSourceFile(source, song.audioName);
      if (song.audioFile.empty())
        throw ImportError(source.string() + ": the audio file \"" + song.audioName +
                          "\" is not in the beatmaps' folder");
      return song;
    }
    if (!osz.empty()) return ReadOsuArchive(osz.front());
    throw ImportError(source.string() +
                      ": nothing to import (no .sm, .ssc, .osu, .osz or song folder of the game)");
  }
  const std::string ext = Lower(source.extension().string());
  if (ext == ".sm" || ext == ".ssc") return ReadStepMania(source);
  if (ext == ".osu") return ReadOsuFile(source);
  if (ext == ".osz") return ReadOsuArchive(source);
  if (ext == ".json") return ReadOwnChart(source);
  throw ImportError(source.filename().string() +
                    ": a format import does not read (it reads .sm, .ssc, .osu, .osz and the "
                    "game's .json charts)");
}

// Splits a folder of songs into one source per song. A folder holding a readable file directly is
// itself one source; otherwise its visible subfolders are, one level deep and in name order.
std::vector<fs::path> ImportSources(const fs::path& source) {
  std::error_code ec;
  if (!fs::is_directory(source, ec)) return {source};
  std::vector<fs::path> subfolders;
  for (const auto& e : fs::directory_iterator(source, ec)) {
    if (e.is_regular_file(ec)) {
      const std::string ext = Lower(e.path().extension().string());
      if (ext == ".sm" || ext == ".ssc" || ext == ".osu" || ext == ".osz" || ext == ".json")
        return {source};
    } else if (e.is_directory(ec) && e.path().filename().string()[0] != '.') {
      subfolders.push_back(e.path());
    }
  }
  // With nothing to split, the folder is handed on as it is and ReadSongSource reports what is
  // wrong with it.
  if (subfolders.empty()) return {source};
  std::sort(subfolders.begin(), subfolders.end());
  return subfolders;
}

// Workspaces left by an import that was cut short (a killed process) go with the next import.
void RemoveStaleWorkspaces(const fs::path& songsDir) {
  constexpr auto kStale = std::chrono::minutes(10);
  std::error_code ec;
  const auto now = fs::file_time_type::clock::now();
  for (const auto& e : fs::directory_iterator(songsDir, ec)) {
    const std::string name = e.path().filename().string();
    if (name.rfind(".import-", 0) != 0 && name.rfind(".remove-", 0) != 0) continue;
    const auto when = fs::last_write_time(e.path(), ec);
    // Both tests are needed: a long import is old but still locked, and a folder just made may not
    // be locked yet but is young.
    if (!ec && now - when > kStale && !InUse(e.path())) fs::remove_all(e.path(), ec);
  }
}

namespace {

void StopIfAsked(const ImportOptions& options) {
  // An unset stop is an empty function, and calling it would throw, so it is tested first.
  if (options.stop && options.stop()) throw ImportStopped();
}

// The songs of `title`; the one in the folder named by the title (`base`), if one is, first.
std::vector<fs::path> Clashes(const fs::path& songsDir, const std::string& base,
                              const std::string& title) {
  std::vector<fs::path> clashes;
  for (const PlayerSong& s : ListPlayerSongs(songsDir))
    if (s.title == title) {
      // InstallSong reuses the folder of the first entry, so the title's own folder must lead the
      // list.
      if (s.folder == base)
        clashes.insert(clashes.begin(), s.dir);
      else
        clashes.push_back(s.dir);
    }
  return clashes;
}

void RefuseClash(const std::vector<fs::path>& clashes, const std::string& title,
                 const ImportOptions& options) {
  if (!clashes.empty() && !options.replace)
    throw ImportError("a song named \"" + title + "\" is already in the songs folder (" +
                      clashes.front().filename().string() + "); pass --replace to replace it");
}

// A problem of the staged folder, in the player's words: the source's music by its own name and
// the charts by their difficulty, never the working folder's names.
std::string AsThePlayerKnowsIt(std::string p, const std::string& inst,
                               const std::string& audioName) {
  const std::string music =
      "the music" + (audioName.empty() ? std::string() : " \"" + audioName + "\"");
  // "inst.ogg: is empty" with the source name "Song.ogg" becomes: the music "Song.ogg": is empty.
  // A problem of the manifest only loses its prefix, and other text passes unchanged.
  if (p.rfind(inst + ":", 0) == 0) return music + p.substr(inst.size());
  for (int d : kDiffsEasyFirst) {
    const std::string name = std::string(DifficultyName(d)) + ".json";
    if (p.rfind(name + ":", 0) == 0)
      return "the " + std::string(DifficultyName(d)) + " chart" + p.substr(name.size());
  }
  const std::string manifest = std::string(kManifestName) + ": ";
  if (p.rfind(manifest, 0) == 0) p = p.substr(manifest.size());
  return p;
}

}  // namespace

// Works in stages: settle texts and title, refuse what cannot be played, write a working folder,
// check it, then swap it in. Up to the swap no song already in the songs folder is touched, so a
// throw before that leaves the player's songs as they were.
ImportResult InstallSong(ImportedSong song, const fs::path& songsDir,
                         const ImportOptions& options) {
  StopIfAsked(options);
  // Text of packs older than UTF-8 is Windows-1252; song.json holds UTF-8 only.
  for (std::string* text : {&song.title, &song.artist, &song.titleTranslit, &song.artistTranslit})
    *text = TrimSpace(utf8::FromLegacy(*text));
  const std::string title =
      TrimSpace(options.title.empty() ? song.title : utf8::FromLegacy(options.title));
  // A title given instead of the source's leaves the source's romanised one no longer its own.
  if (!options.title.empty() && title != song.title) song.titleTranslit.clear();
  if (song.titleTranslit == title) song.titleTranslit.clear();
  if (song.artistTranslit == song.artist) song.artistTranslit.clear();
  if (title.empty()) throw ImportError("the song has no title; pass --title");
  if (keys::IsReservedKeyName(title))
    throw ImportError("the title \"" + title +
                      "\" would collide with a key the game stores (a slash, \"_price\" or one "
                      "of the game's own names); pass --title with another");
  if (std::find(options.builtInTitles.begin(), options.builtInTitles.end(), title) !=
      options.builtInTitles.end())
    throw ImportError("the title \"" + title +
                      "\" is a built-in song's, whose stored keys it would share; pass --title "
                      "with another");
  if (song.charts.empty()) throw ImportError("\"" + title + "\": no chart to import");

  // Only a song of the same title is ever replaced. It keeps its folder, so a stored choice of it
  // still finds it; a new title whose folder name is taken gets a distinct one. Said before any
  // work, and asked again when the song moves in.
  std::error_code ec;
  fs::create_directories(songsDir, ec);
  if (ec) throw ImportError("cannot make the songs folder " + songsDir.string());
  const std::string base = FolderNameFor(title);
  RefuseClash(Clashes(songsDir, base, title), title, options);

  // Audio: what it is, by its bytes; the size before anything is copied.
  std::vector<uint8_t> head;
  if (!song.audioBytes.empty()) {
    head.assign(song.audioBytes.begin(),
                song.audioBytes.begin() + std::min<std::size_t>(16, song.audioBytes.size()));
    if (song.audioBytes.size() > kMaxAudioBytes)
      throw ImportError(song.audioName + ": audio over " + std::to_string(kMaxAudioBytes >> 20) +
                        " MB is refused");
  } else {
    const auto size = fs::file_size(song.audioFile, ec);
    if (ec) throw ImportError(song.audioName + ": cannot be read");
    if (size > kMaxAudioBytes)
      throw ImportError(song.audioName + ": is " + std::to_string(size >> 20) + " MB; audio over " +
                        std::to_string(kMaxAudioBytes >> 20) + " MB is refused");
    head = ReadHead(song.audioFile, 16);
  }
  const std::string instExt = AudioExtension(head);
  if (instExt.empty())
    throw ImportError((song.audioName.empty() ? std::string("the music") : song.audioName) +
                      ": not OGG, WAV or MP3 audio");
  std::string voicesExt;
  if (!song.voicesFile.empty()) {
    voicesExt = AudioExtension(ReadHead(song.voicesFile, 16));
    if (voicesExt.empty())
      throw ImportError(song.voicesFile.filename().string() + ": not OGG, WAV or MP3 audio");
  }

  // Times from a tempo of almost nothing, or a beat far out, are not a song.
  constexpr double kMaxNoteMs = 24.0 * 3600 * 1000;
  // NaN fails every comparison and would slip past the range tests, hence isfinite. Times may be
  // negative, as a note can come before the music, but not beyond 24 hours (86400000 ms) either
  // way; a hold may not be negative.
  for (const ImportedChart& c : song.charts)
    for (const ChartNote& n : c.notes)
      if (!std::isfinite(n.ms) || !std::isfinite(n.holdMs) || std::abs(n.ms) > kMaxNoteMs ||
          n.holdMs > kMaxNoteMs || n.holdMs < 0)
        throw ImportError("\"" + title + "\": a note at an impossible time (" +
                          std::to_string(n.ms) + " ms)");

  // The lead-in: the source's own, or more when the first note would come too early.
  if (song.leadInMs > kMaxLeadInMs)
    throw ImportError((song.leadInWhere.empty() ? "" : song.leadInWhere + ": ") + "a lead-in of " +
                      SecondsText(song.leadInMs) + " before the music; the game plays at most " +
                      SecondsText(kMaxLeadInMs) + " of silence before a song");
  const double first = FirstNoteMs(song) + song.leadInMs;
  int leadIn = song.leadInMs;
  if (first < kMinFirstNoteMs) {
    // With a minimum of 1000, a lead-in of 200 and a first note at 300.4, first is 500.4, the gap
    // 499.6 rounds up to 500 and the lead-in becomes 700, which puts the note at 1000.4. The 1e-9
    // keeps a rounding error just above a whole number from costing another millisecond.
    const double needed = leadIn + std::ceil(kMinFirstNoteMs - first - 1e-9);
    if (needed > kMaxLeadInMs)
      throw ImportError("the first note comes " + SecondsText(-FirstNoteMs(song)) +
                        " before the music starts; the game plays at most " +
                        SecondsText(kMaxLeadInMs) + " of silence before a song");
    leadIn = static_cast<int>(needed);
  }

  // Made inside the songs folder so that the final rename stays on one file system and moves the
  // song in one step.
  Workspace work(songsDir);
  std::string manifest =
      "{\"title\": " + JsonString(title) + ", \"artist\": " + JsonString(song.artist) +
      (song.titleTranslit.empty() ? std::string()
                                  : ", \"titleTranslit\": " + JsonString(song.titleTranslit)) +
      (song.artistTranslit.empty() ? std::string()
                                   : ", \"artistTranslit\": " + JsonString(song.artistTranslit)) +
      ", \"leadInMs\": " + std::to_string(leadIn) + ", \"charts\": {";
  std::string counts = "\"notes\": {";
  std::map<int, std::size_t> noteCounts;
  bool firstChart = true;
  int repeated = 0;
  for (ImportedChart& c : song.charts) {
    // The stored times include the lead-in; ReadOwnFolder relies on this when it takes it off.
    for (ChartNote& n : c.notes) n.ms += leadIn;
    c.notes = Tidy(std::move(c.notes), repeated);
    // The file is named by difficulty alone, so a song may hold one chart of each; a second would
    // overwrite the first.
    const std::string name = std::string(DifficultyName(c.diff)) + ".json";
    WriteFile(work.dir() / name, WriteChartJson(title, c.notes));
    manifest += std::string(firstChart ? "" : ", ") + "\"" + DifficultyName(c.diff) + "\": \"" +
                name + "\"";
    counts += std::string(firstChart ? "" : ", ") + "\"" + DifficultyName(c.diff) +
              "\": " + std::to_string(c.notes.size());
    noteCounts[c.diff] = c.notes.size();
    firstChart = false;
  }
  if (repeated) song.leftOut["repeated notes"] += repeated;
  StopIfAsked(options);
  const std::string inst = "inst" + instExt;
  manifest += "}, " + counts + "}, \"inst\": \"" + inst + "\"";
  if (!song.audioBytes.empty()) {
    std::ofstream out(work.dir() / inst, std::ios::binary);
    out.write(reinterpret_cast<const char*>(song.audioBytes.data()),
              static_cast<std::streamsize>(song.audioBytes.size()));
    out.close();
    if (!out) throw ImportError("cannot write the music into the songs folder");
  } else if (!fs::copy_file(song.audioFile, work.dir() / inst, ec) || ec) {
    throw ImportError("cannot copy " + song.audioFile.string() + ": " + ec.message());
  }
  if (!voicesExt.empty()) {
    const std::string voices = "voices" + voicesExt;
    if (!fs::copy_file(song.voicesFile, work.dir() / voices, ec) || ec)
      throw ImportError("cannot copy " + song.voicesFile.string() + ": " + ec.message());
    manifest += ", \"voices\": \"" + voices + "\"";
  }
  if (!song.coverFile.empty()) {
    if (!fs::copy_file(song.coverFile, work.dir() / "cover.png", ec) || ec)
      throw ImportError("cannot copy " + song.coverFile.string() + ": " + ec.message());
    manifest += ", \"cover\": \"cover.png\"";
  }
  WriteFile(work.dir() / kManifestName, manifest + "}\n");
  StopIfAsked(options);

  // The finished folder is read back as the game reads it before it takes the song's place.
  PlayerSong staged = ReadPlayerSong(work.dir());
  std::vector<std::string> problems;
  try {
    problems = CheckPlayerSong(staged, options.stop);
  } catch (const DecodeStopped&) {
    throw ImportStopped();
  }
  if (!problems.empty())
    throw ImportError(AsThePlayerKnowsIt(problems.front(), inst, song.audioName));
  // The last moment to stop: from here the song moves in whole.
  StopIfAsked(options);

  // trash[i] is where clashes[i] went; both rollbacks below depend on this pairing.
  std::vector<fs::path> trash;
  bool replaced = false;
  std::string folder;
  {
    const SongsFolderLock lock(songsDir);
    RemoveStaleWorkspaces(songsDir);
    // Listed again under the lock, because another import may have added the title since the first
    // look.
    const std::vector<fs::path> clashes = Clashes(songsDir, base, title);
    RefuseClash(clashes, title, options);
    replaced = !clashes.empty();
    folder = clashes.empty() ? FreeFolderName(songsDir, base) : clashes.front().filename().string();
    for (const fs::path& old : clashes) {
      Workspace aside(songsDir, ".remove-");  // a fresh name for the old song, removed below
      // rename may replace an empty folder, so the workspace just made reserves the name and the
      // old song takes its place.
      fs::rename(old, aside.dir(), ec);
      if (ec) {
        std::error_code back;
        for (std::size_t i = 0; i < trash.size(); ++i) fs::rename(trash[i], clashes[i], back);
        throw ImportError("cannot move the old " + old.filename().string() + " aside");
      }
      trash.push_back(aside.dir());
      // From here the folder holds the old song, and the destructor must not delete it while a
      // rollback may need it.
      aside.Release();
    }
    fs::rename(work.dir(), songsDir / folder, ec);
    // Something besides an import (a hand-made folder) took the free name meanwhile: the next one.
    std::error_code probe;
    // Only for a name that was picked as free: with a clash the folder name is fixed. It tries at
    // most 16 more names and stops when the failed target does not exist, as the cause is then
    // another.
    for (int tries = 0; ec && clashes.empty() && tries < 16 &&
                        fs::exists(fs::symlink_status(songsDir / folder, probe));
         ++tries) {
      folder = FreeFolderName(songsDir, base);
      fs::rename(work.dir(), songsDir / folder, ec);
    }
    if (ec) {
      // Put back what was moved aside: the folder stays as it was.
      std::error_code back;
      for (std::size_t i = 0; i < trash.size(); ++i) fs::rename(trash[i], clashes[i], back);
      throw ImportError("cannot move the song into " + (songsDir / folder).string() + ": " +
                        ec.message());
    }
    work.Release();
  }
  // Deleted only now that the new song is in place. A failure is ignored; what stays has the
  // .remove- prefix, which a later import looks for when it clears old workspaces.
  for (const fs::path& t : trash) fs::remove_all(t, ec);
  return {folder, Summary(song, title, folder, noteCounts, leadIn, replaced)};
}

ImportResult ImportSong(const fs::path& source, const fs::path& songsDir,
                        const ImportOptions& options) {
  StopIfAsked(options);
  return InstallSong(ReadSongSource(source), songsDir, options);
}

}  // namespace arrowsong
