/*
 * Finds songs in folders on disk, checks them and loads them for play. ReadPlayerSong settles the
 * names from the manifest or from fixed file names and leaves the first fault in the song's
 * problem, which later steps ask about through playable() before they go on. Listing stops at
 * these header checks, CheckPlayerSong also reads charts and decodes audio, and the two Load
 * functions read the folder afresh and throw when it cannot be played. They share one process-wide
 * songs folder, which has to be set first, and the player's choice is passed on through Prefs.
 */
#include "content/player_songs.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "content/chart.hpp"
#include "content/content_assets.hpp"
#include "content/progress_store.hpp"
#include "platform/core/utf8.hpp"
#include "platform/data/json_reader.hpp"
#include "platform/data/prefs.hpp"
#include "platform/media/mp3.hpp"
#include "platform/media/ogg.hpp"
#include "platform/media/png_image.hpp"
#include "platform/media/wav.hpp"

namespace arrowsong {
namespace fs = std::filesystem;
namespace {

struct ChartNames {
  std::string easy, normal, hard;
  static void Describe(JsonSchema<ChartNames>& s) {
    s.Field("easy", &ChartNames::easy)
        .Field("normal", &ChartNames::normal)
        .Field("hard", &ChartNames::hard);
  }
};

struct NoteCounts {
  // No chart can count -1 notes, so it stays apart from a real 0. ReadPlayerSong copies these
  // numbers as the manifest claims them; CheckCharts replaces them with its own count once a chart
  // validates.
  std::int32_t easy = -1, normal = -1, hard = -1;
  static void Describe(JsonSchema<NoteCounts>& s) {
    s.Field("easy", &NoteCounts::easy)
        .Field("normal", &NoteCounts::normal)
        .Field("hard", &NoteCounts::hard);
  }
};

struct Manifest {
  std::string title, artist, titleTranslit, artistTranslit;
  std::int32_t week = 0;
  std::int32_t leadInMs = 0;
  ChartNames charts;
  NoteCounts notes;
  std::string inst, voices, cover;
  // Tells a key that is absent from one that is given but empty: without "voices" the folder is
  // searched for a vocal file, while an empty "voices" means the song has none, even if voices.ogg
  // lies there.
  JsonPresence present;
  static void Describe(JsonSchema<Manifest>& s) {
    s.Field("title", &Manifest::title)
        .Field("artist", &Manifest::artist)
        .Field("titleTranslit", &Manifest::titleTranslit)
        .Field("artistTranslit", &Manifest::artistTranslit)
        .Field("week", &Manifest::week)
        .Field("leadInMs", &Manifest::leadInMs)
        .Field("charts", &Manifest::charts)
        .Field("notes", &Manifest::notes)
        .Field("inst", &Manifest::inst)
        .Field("voices", &Manifest::voices)
        .Field("cover", &Manifest::cover)
        .Presence(&Manifest::present);
  }
};

// The order is the preference: with both inst.ogg and inst.wav in a folder, FirstExisting picks
// inst.ogg.
constexpr std::array<const char*, 3> kAudioExtensions = {".ogg", ".wav", ".mp3"};

// Empty until SetPlayerSongsFolder is called. ListPlayerSongs answers an empty path with no songs,
// LoadPlayerSongChart with an exception.
fs::path& FolderSetting() {
  static fs::path folder;
  return folder;
}

// A name song.json may use: a file right in the song's folder.
bool PlainFileName(const std::string& name) {
  // Both kinds of slash are refused on every platform, so a song folder behaves the same wherever
  // it is copied. A null character would end the name early once it is passed on as a C string.
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of("/\\") == std::string::npos && name.find('\0') == std::string::npos;
}

std::string FirstExisting(const fs::path& dir, const std::string& stem) {
  for (const char* ext : kAudioExtensions) {
    std::error_code ec;
    if (fs::is_regular_file(dir / (stem + ext), ec)) return stem + ext;
  }
  return {};
}

// Whether a file is there as a plain file of a sane size; the reason when it is not.
std::string FileProblem(const fs::path& file, std::uintmax_t limit) {
  std::error_code ec;
  // The status of the entry itself, not of what a link points to; following the link would make
  // the test for links below pointless.
  const auto status = fs::symlink_status(file, ec);
  if (ec || !fs::exists(status)) return "missing";
  if (fs::is_symlink(status)) return "is a link (song files must be plain files)";
  if (!fs::is_regular_file(status)) return "is not a file";
  const auto size = fs::file_size(file, ec);
  if (ec) return "cannot be read";
  if (size == 0) return "is empty";
  // The shift by 20 divides by 1,048,576 and drops the remainder, so 5,500,000 bytes is shown as 5
  // MB.
  if (size > limit)
    return "is " + std::to_string(size >> 20) + " MB; the limit is " + std::to_string(limit >> 20) +
           " MB";
  return {};
}

std::string AudioProblem(const fs::path& file) {
  if (std::string p = FileProblem(file, kMaxAudioBytes); !p.empty()) return p;
  // The content decides, not the extension. Sixteen bytes only show the kind of file, so damage
  // further in passes here and comes out when CheckPlayerSong decodes the track.
  const auto head = ReadHead(file, 16);
  if (!LooksLikeWav(head) && !LooksLikeOgg(head) && !LooksLikeMp3(head))
    return "is not OGG, WAV or MP3 audio";
  return {};
}

std::string ReadText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot be opened");
  std::ostringstream text;
  text << in.rdbuf();
  return std::move(text).str();
}

// The first problem of a header, or empty.
std::string HeaderProblem(const PlayerSong& s) {
  // The order of the checks is the order of importance to the player, since only the first fault
  // is returned: a folder with neither chart nor music is reported as having no chart. Each name
  // must pass PlainFileName before it is joined to the folder, so "../x.json" is refused without a
  // look at the disk.
  if (s.title.empty()) return std::string(kManifestName) + ": the song has no title";
  if (keys::IsReservedKeyName(s.title))
    return std::string(kManifestName) + ": the title \"" + s.title +
           "\" is a name the game keeps for its own stored keys";
  if (s.week < 0 || s.week > kMaxWeek)
    return std::string(kManifestName) + ": week " + std::to_string(s.week) +
           " is not a week of the game (0 to " + std::to_string(kMaxWeek) + ")";
  if (s.leadInMs < 0 || s.leadInMs > kMaxLeadInMs)
    return std::string(kManifestName) + ": leadInMs must be 0 to " + std::to_string(kMaxLeadInMs);
  bool any = false;
  for (int d : kDiffsEasyFirst) {
    const std::string& name = s.charts[d];
    if (name.empty()) continue;
    any = true;
    if (!PlainFileName(name))
      return std::string(kManifestName) + ": \"" + name + "\" is not a file name in the folder";
    if (std::string p = FileProblem(s.dir / name, kMaxChartBytes); !p.empty())
      return name + ": " + p;
  }
  if (!any) return "no chart (easy.json, normal.json or hard.json)";
  if (s.inst.empty()) return "no instrumental track (inst.ogg, inst.wav or inst.mp3)";
  for (const std::string* audio : {&s.inst, &s.voices}) {
    if (audio->empty()) continue;
    if (!PlainFileName(*audio))
      return std::string(kManifestName) + ": \"" + *audio + "\" is not a file name in the folder";
    if (std::string p = AudioProblem(s.dir / *audio); !p.empty()) return *audio + ": " + p;
  }
  // A stage from week 1 on ends the song with its vocal track, which a song without one lacks.
  if (s.week >= 1 && s.voices.empty())
    return std::string(kManifestName) + ": week " + std::to_string(s.week) +
           " ends the song with its vocal track, and the song has none";
  if (!s.cover.empty()) {
    if (!PlainFileName(s.cover))
      return std::string(kManifestName) + ": \"" + s.cover + "\" is not a file name in the folder";
    if (std::string p = FileProblem(s.dir / s.cover, kMaxCoverBytes); !p.empty())
      return s.cover + ": " + p;
  }
  return {};
}

// The notes the player plays: how many, and when the last one comes (chart milliseconds).
struct PlayerNotes {
  int count = 0;
  double lastMs = 0;
};

PlayerNotes ReadPlayerNotes(const Song& song) {
  PlayerNotes n;
  for (const ChartSection& section : song.notes) {
    if (!section.mustHitSection) continue;
    for (const auto& e : section.sectionNotes) {
      const float lane = e[kNoteEntryLane];
      // Compared as floats on purpose: a lane of 1.5 or 4 is left out, whereas a cast to int would
      // turn 1.5 into lane 1.
      if (lane != 0 && lane != 1 && lane != 2 && lane != 3) continue;
      // The old value of count is tested, so the first note sets lastMs outright, even to a time
      // below 0, and later ones can only raise it. Notes need not be in order: 500, 900, 700 ends
      // at 900.
      n.lastMs = n.count++ ? std::max(n.lastMs, static_cast<double>(e[kNoteEntryTime]))
                           : static_cast<double>(e[kNoteEntryTime]);
    }
  }
  return n;
}

}  // namespace

std::string SecondsText(double ms) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f s", ms / 1000.0);
  return text;
}

int CountPlayerNotes(const Song& song) { return ReadPlayerNotes(song).count; }

namespace {

// Stricter than a file name: a leading dot is refused because ListPlayerSongs skips such folders.
// PlainFileName runs first and rules out the empty name, so name[0] exists.
bool PlainFolderName(const std::string& name) { return PlainFileName(name) && name[0] != '.'; }

}  // namespace

std::vector<uint8_t> ReadHead(const fs::path& file, std::size_t n) {
  std::ifstream in(file, std::ios::binary);
  std::vector<uint8_t> bytes(n);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(n));
  // Shrinks to what was really read. A short file gives fewer than n bytes and one that does not
  // open gives none, so callers must test the size before they index.
  bytes.resize(static_cast<std::size_t>(std::max<std::streamsize>(0, in.gcount())));
  return bytes;
}

// These words are also the stems of the chart files ReadPlayerSong looks for, such as "easy.json";
// changing one changes which files are found. Any other value counts as normal.
const char* DifficultyName(int diff) {
  switch (diff) {
    case kDiffEasy: return "easy";
    case kDiffHard: return "hard";
    default: return "normal";
  }
}

bool PlayerSong::has(int diff) const {
  // The range is tested before the value becomes an index, so a stored or typed difficulty such as
  // -1 or 7 is simply not there.
  return diff >= 0 && diff < 3 && !charts[static_cast<std::size_t>(diff)].empty();
}

// Tries the wanted chart, then normal, then the first one present in the order of kDiffsEasyFirst:
// a song with only an easy chart answers easy when hard is wanted. With no chart at all the result
// is still normal, which has() denies.
int PlayerSong::Nearest(int wanted) const {
  if (has(wanted)) return wanted;
  if (has(kDiffNormal)) return kDiffNormal;
  for (int d : kDiffsEasyFirst)
    if (has(d)) return d;
  return kDiffNormal;
}

void SetPlayerSongsFolder(const fs::path& folder) { FolderSetting() = folder; }
const fs::path& PlayerSongsFolder() { return FolderSetting(); }
fs::path PlayerSongsFolderIn(const fs::path& dataDir) { return dataDir / "songs"; }

PlayerSong ReadPlayerSong(const fs::path& dir) {
  PlayerSong s;
  s.dir = dir;
  s.folder = dir.filename().string();
  // The folder name stands in as the title until a manifest gives one. A title given as empty does
  // replace it, and HeaderProblem then refuses the song.
  s.title = s.folder;
  std::error_code ec;
  const fs::path manifest = dir / kManifestName;
  // A link whose target is gone still counts as a manifest here and is reported by FileProblem;
  // otherwise the song would quietly fall back to the fixed file names.
  if (fs::exists(fs::symlink_status(manifest, ec))) {
    try {
      if (std::string p = FileProblem(manifest, kMaxChartBytes); !p.empty())
        throw std::runtime_error(p);
      const auto m = ReadJson<Manifest>(ReadText(manifest));
      if (m.present.Has("title")) s.title = m.title;
      s.artist = m.artist;
      s.titleTranslit = m.titleTranslit;
      s.artistTranslit = m.artistTranslit;
      s.week = m.week;
      s.leadInMs = m.leadInMs;
      // Once "charts" is given, only the charts it names belong to the song; a hard.json it leaves
      // out is not picked up.
      if (m.present.Has("charts")) {
        s.charts[kDiffEasy] = m.charts.easy;
        s.charts[kDiffNormal] = m.charts.normal;
        s.charts[kDiffHard] = m.charts.hard;
      }
      s.noteCounts[kDiffEasy] = m.notes.easy;
      s.noteCounts[kDiffNormal] = m.notes.normal;
      s.noteCounts[kDiffHard] = m.notes.hard;
      s.inst = m.inst;
      s.voices = m.voices;
      s.cover = m.cover;
      // The fallback goes key by key, so a manifest with just a title and artist still gets its
      // charts, tracks and cover by their fixed names.
      if (!m.present.Has("charts"))
        for (int d : kDiffsEasyFirst)
          if (fs::is_regular_file(dir / (std::string(DifficultyName(d)) + ".json"), ec))
            s.charts[d] = std::string(DifficultyName(d)) + ".json";
      if (!m.present.Has("inst")) s.inst = FirstExisting(dir, "inst");
      if (!m.present.Has("voices")) s.voices = FirstExisting(dir, "voices");
      if (!m.present.Has("cover") && fs::is_regular_file(dir / "cover.png", ec))
        s.cover = "cover.png";
    } catch (const JsonError& e) {
      // Nothing has been copied from the manifest when its JSON fails, so the song goes back under
      // its folder name, with the fault as its problem.
      s.problem = std::string(kManifestName) + ": " + e.what();
      return s;
    } catch (const std::exception& e) {
      s.problem = std::string(kManifestName) + ": " + e.what();
      return s;
    }
  } else {
    for (int d : kDiffsEasyFirst)
      if (fs::is_regular_file(dir / (std::string(DifficultyName(d)) + ".json"), ec))
        s.charts[d] = std::string(DifficultyName(d)) + ".json";
    s.inst = FirstExisting(dir, "inst");
    s.voices = FirstExisting(dir, "voices");
    if (fs::is_regular_file(dir / "cover.png", ec)) s.cover = "cover.png";
  }
  // Has to come last, since it judges the names settled above, whichever way they were found.
  s.problem = HeaderProblem(s);
  return s;
}

std::vector<PlayerSong> ListPlayerSongs(const fs::path& folder) {
  std::vector<PlayerSong> songs;
  if (folder.empty()) return songs;
  std::error_code ec;
  fs::directory_iterator it(folder, ec), end;
  if (ec) return songs;
  std::vector<fs::path> dirs;
  // The error code keeps a failing step from throwing. A failure part-way ends the listing and
  // keeps the folders found so far.
  for (; it != end; it.increment(ec)) {
    if (ec) break;
    const std::string name = it->path().filename().string();
    if (name.empty() || name[0] == '.') continue;
    // is_directory follows links, so links are sorted out first; LoadPlayerSongChart refuses a
    // linked folder too.
    if (it->is_symlink(ec) || !it->is_directory(ec)) continue;
    dirs.push_back(it->path());
  }
  // A directory is listed in no fixed order. The paths share one parent, so this sorts by folder
  // name, which the binary search in NextPlayerSong depends on.
  std::sort(dirs.begin(), dirs.end());
  songs.reserve(dirs.size());
  for (const fs::path& d : dirs) songs.push_back(ReadPlayerSong(d));
  return songs;
}

namespace {

// The time of each chart's last note, by stored diff; empty for a chart that did not read.
using LastNotes = std::array<std::optional<double>, 3>;

// Adds to problems and carries on with the next chart, so one bad chart does not hide the faults
// of another.
void CheckCharts(PlayerSong& song, std::vector<std::string>& problems, LastNotes* last = nullptr) {
  for (int d : kDiffsEasyFirst) {
    if (!song.has(d)) continue;
    const std::string& name = song.charts[d];
    try {
      const Root root = ReadChart(ReadText(song.dir / name));
      const auto found = ValidateChart(root);
      for (const ChartProblem& p : found)
        problems.push_back(name + ": " + p.where + ": " + p.problem);
      // Only a chart without faults is counted. For the others noteCounts keeps the manifest's
      // number and the last-note time stays empty, which leaves them out of the end-of-music
      // check.
      if (found.empty()) {
        const PlayerNotes notes = ReadPlayerNotes(root.song);
        song.noteCounts[d] = notes.count;
        if (notes.count == 0) problems.push_back(name + ": no notes for the player");
        // Without player notes lastMs is just its initial 0, not the time of a note, so it is not
        // passed on.
        if (last && notes.count > 0) (*last)[static_cast<std::size_t>(d)] = notes.lastMs;
      }
    } catch (const JsonError& e) {
      problems.push_back(name + ": " + e.what());
    } catch (const std::exception& e) {
      problems.push_back(name + ": " + e.what());
    }
  }
}

}  // namespace

// Returns the first fault only, though all charts are read and their note counts updated. No audio
// is decoded, which keeps it light enough for NextPlayerSong to run on song after song.
std::string CheckPlayerSongCharts(PlayerSong& song) {
  if (!song.playable()) return song.problem;
  std::vector<std::string> problems;
  CheckCharts(song, problems);
  return problems.empty() ? std::string() : problems.front();
}

std::vector<std::string> CheckPlayerSong(PlayerSong& song, const DecodeStopAsked& stop) {
  if (!song.playable()) return {song.problem};
  std::vector<std::string> problems;
  LastNotes last;
  CheckCharts(song, problems, &last);
  // Seconds of each track, when it decodes.
  std::optional<double> instSeconds, voicesSeconds;
  for (const std::string* audio : {&song.inst, &song.voices}) {
    if (audio->empty()) continue;
    try {
      // The bytes are read here, so a fault names the file once and never by a path.
      std::ifstream in(song.dir / *audio, std::ios::binary);
      if (!in) throw std::runtime_error("cannot be opened");
      const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                       std::istreambuf_iterator<char>());
      // Only the length is kept. A track that fails to decode leaves its seconds empty, and if it
      // is the deciding track, the timing checks below are skipped.
      const double seconds = AudioClip::Decode(bytes, stop).length();
      (audio == &song.inst ? instSeconds : voicesSeconds) = seconds;
    } catch (const DecodeStopped&) {
      // Being asked to stop is no fault of the song, so it ends the whole check instead of joining
      // the list of problems.
      throw;
    } catch (const std::exception& e) {
      problems.push_back(*audio + ": " + e.what());
    }
  }
  // The song ends with its deciding track: the vocals from the first vocal week on, when there
  // are any, else the instrumental. Chart time counts from the start of the lead-in.
  const bool vocalsDecide = song.week >= kFirstVocalWeek && !song.voices.empty();
  // There is no falling back to the instrumental when deciding vocals fail to decode: its length
  // would give a wrong end.
  const std::optional<double> music = vocalsDecide ? voicesSeconds : instSeconds;
  if (music) {
    const double musicMs = *music * 1000.0;
    if (song.leadInMs > musicMs)
      problems.push_back(std::string(kManifestName) + ": a lead-in of " +
                         SecondsText(song.leadInMs) + " is longer than the music (" +
                         SecondsText(musicMs) + ")");
    // With a lead-in of 2000 ms and 60 s of music the end is at 62000. A note at 63000 is then
    // reported as 61.000 s into the music, after it ends at 60.000 s.
    const double endMs = song.leadInMs + musicMs;
    for (int d : kDiffsEasyFirst)
      if (const auto& at = last[static_cast<std::size_t>(d)]; at && *at > endMs)
        problems.push_back(song.charts[static_cast<std::size_t>(d)] + ": a note at " +
                           SecondsText(*at - song.leadInMs) + " into the music, after it ends at " +
                           SecondsText(musicMs));
  }
  if (!song.cover.empty()) {
    static constexpr uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    const auto head = ReadHead(song.dir / song.cover, 8);
    // Without the size test a file holding just the first few bytes of the signature would compare
    // equal.
    if (head.size() < 8 || !std::equal(head.begin(), head.end(), kPng))
      problems.push_back(song.cover + ": not a PNG picture");
  }
  return problems;
}

PlayerSongPlay LoadPlayerSongChart(const std::string& folder, int diff) {
  // Checked before the name is joined to the songs folder, so only a direct child of it can be
  // meant.
  if (!PlainFolderName(folder))
    throw std::runtime_error("\"" + folder + "\" is not the name of a song folder");
  if (PlayerSongsFolder().empty()) throw std::runtime_error("this run has no songs folder");
  std::error_code ec;
  if (fs::is_symlink(PlayerSongsFolder() / folder, ec))
    throw std::runtime_error("song " + folder + " is a link, not a folder of the songs folder");
  PlayerSongPlay play;
  // Read again from disk rather than taken from an earlier list, so changes made since then are
  // seen.
  play.song = ReadPlayerSong(PlayerSongsFolder() / folder);
  const PlayerSong& s = play.song;
  if (!s.playable()) throw std::runtime_error("song " + folder + ": " + s.problem);
  if (!s.has(diff))
    throw std::runtime_error("song " + folder + " has no " + DifficultyName(diff) + " chart");
  play.diff = diff;
  auto chart = std::make_shared<TextAsset>();
  chart->name = s.charts[diff];
  try {
    // The text is handed on unparsed; a malformed chart is not noticed at this point.
    chart->text = ReadText(s.dir / s.charts[diff]);
  } catch (const std::exception& e) {
    throw std::runtime_error("song " + folder + ": " + s.charts[diff] + ": " + e.what());
  }
  play.chart = std::move(chart);
  return play;
}

PlayerSongPlay LoadPlayerSongForPlay(const std::string& folder, int diff) {
  PlayerSongPlay play = LoadPlayerSongChart(folder, diff);
  const PlayerSong& s = play.song;
  // Both tracks get the same silence in front. They stay aligned with each other and with the
  // chart, whose time starts with the lead-in.
  play.inst = WithLeadIn(AudioClip::LoadFile(s.dir / s.inst), s.leadInMs);
  if (!s.voices.empty())
    play.voices = WithLeadIn(AudioClip::LoadFile(s.dir / s.voices), s.leadInMs);
  return play;
}

std::optional<std::string> ChosenPlayerSong() {
  // A folder left over from an earlier choice counts only while the mode is free play.
  if (Prefs::GetString(keys::kGameMode) != modes::kFreePlay) return std::nullopt;
  std::string folder = Prefs::GetString(kPlayerSongKey);
  if (folder.empty()) return std::nullopt;
  return folder;
}

// ChosenPlayerSong needs both the mode and the folder written here. The difficulty is stored as
// given, without asking has(), so the caller picks one the song has, for example through Nearest.
void ChoosePlayerSong(const PlayerSong& song, int diff) {
  Prefs::SetString(keys::kGameMode, modes::kFreePlay);
  Prefs::SetString(kPlayerSongKey, song.folder);
  Prefs::SetInt(keys::kDiff, diff);
  Prefs::SetInt(keys::kWeek, song.week);
}

std::optional<PlayerSongPick> NextPlayerSong(const std::string& folder, int diff) {
  std::vector<PlayerSong> songs = ListPlayerSongs(PlayerSongsFolder());
  if (songs.empty()) return std::nullopt;
  // Where `folder` is, or would be: a removed song still leads to the one after its place.
  const auto at =
      std::upper_bound(songs.begin(), songs.end(), folder,
                       [](const std::string& f, const PlayerSong& s) { return f < s.folder; });
  // With folders a, c and e, "a" gives 1, and so does a removed "b"; "e" gives 3, which the modulo
  // below wraps round to 0.
  std::size_t start = static_cast<std::size_t>(at - songs.begin());
  // One full turn, in which the current song comes last, so it is offered again when no other can
  // be played.
  for (std::size_t k = 0; k < songs.size(); ++k) {
    PlayerSong& s = songs[(start + k) % songs.size()];
    // Its charts are read too: a song that would fail at start-up is not offered.
    if (!s.playable() || !CheckPlayerSongCharts(s).empty()) continue;
    // Taken before the song is moved into the result; asked afterwards, it would look at charts
    // that are gone.
    const int d = s.Nearest(diff);
    return PlayerSongPick{std::move(s), d};
  }
  return std::nullopt;
}

std::string FolderNameFor(const std::string& title) {
  std::string name;
  for (std::size_t i = 0; i < title.size();) {
    const utf8::CodePoint cp = utf8::At(title, i);
    i += cp.length;
    // Unsafe in a path here or on a phone's shared storage, or not a character at all.
    const bool unsafe =
        cp.value == utf8::kInvalid || utf8::IsControl(cp.value) ||
        (cp.value < 0x80 && std::string_view("/\\:*?\"<>|").find(static_cast<char>(cp.value)) !=
                                std::string_view::npos);
    // Only values below 0x80 are looked up as a char. The cast would cut U+012F down to 0x2F, a
    // slash, and spoil a harmless letter.
    if (unsafe)
      name += '_';
    else
      utf8::Append(name, cp.value);
  }
  while (!name.empty() && (name.back() == ' ' || name.back() == '.')) name.pop_back();
  // A leading dot would make ListPlayerSongs skip the new folder and LoadPlayerSongChart refuse
  // it.
  std::size_t lead = 0;
  while (lead < name.size() && (name[lead] == ' ' || name[lead] == '.')) ++lead;
  name = name.substr(lead);
  // In bytes, well under every file system's 255, cut between characters.
  constexpr std::size_t kMaxName = 120;
  if (name.size() > kMaxName) {
    // name[120] is the first byte to go. If it is a continuation byte (10xxxxxx), the cut moves
    // back to where its character starts: a three-byte character at 119 to 121 is dropped whole,
    // leaving 119 bytes.
    std::size_t cut = kMaxName;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    // The cut can expose a space or dot that was inside the name, so the end is trimmed again.
    name.resize(cut);
    while (!name.empty() && (name.back() == ' ' || name.back() == '.')) name.pop_back();
  }
  if (name.empty()) name = "song";
  return name;
}

// Gives base, then "base (2)", "base (3)" and so on. It creates nothing, so a second call returns
// the same name until the caller has made the folder. A dangling link counts as taken.
std::string FreeFolderName(const fs::path& songsDir, const std::string& base) {
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(songsDir / base, ec))) return base;
  for (int n = 2;; ++n) {
    std::string name = base + " (" + std::to_string(n) + ")";
    if (!fs::exists(fs::symlink_status(songsDir / name, ec))) return name;
  }
}

Sprite PlayerSongCover(const PlayerSong& song) {
  if (song.cover.empty() || !song.playable()) return nullptr;
  const fs::path file = song.dir / song.cover;
  // The size from the PNG header; the pixels only when a window draws it.
  const auto head = ReadHead(file, 24);
  static constexpr uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  // A PNG starts with 8 bytes of signature, then the length and type of its header chunk, 4 bytes
  // each, which puts the width at 16 and the height at 20. All 24 bytes must be there before they
  // are indexed.
  if (head.size() < 24 || !std::equal(kPng, kPng + 8, head.begin())) return nullptr;
  const auto be32 = [&](std::size_t at) {
    // Each byte is widened before the shift, as a plain int would overflow at 0x80 << 24. Bytes 00
    // 00 02 00 give 512; a value with the top bit set turns negative and is refused below.
    return static_cast<int>((uint32_t{head[at]} << 24) | (uint32_t{head[at + 1]} << 16) |
                            (uint32_t{head[at + 2]} << 8) | uint32_t{head[at + 3]});
  };
  const int w = be32(16), h = be32(20);
  constexpr int kMaxSide = 4096;
  // The limit also bounds the memory for the pixels: 4096 by 4096 at 4 bytes each is 64 MiB.
  if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide) return nullptr;
  constexpr float kPixelsPerUnit = 100;
  // The loader holds its own copies of the path and size, because it may run long after song is
  // gone. The sprite has already promised w by h, so a picture that now has another size is
  // replaced as well.
  return std::make_shared<SpriteAsset>(
      song.folder + "/" + song.cover, w, h, kPixelsPerUnit, [file, w, h] {
        try {
          Image32 img = ReadPngImage(file);
          if (img.width == w && img.height == h) return img;
        } catch (const std::exception&) {}
        // A cover that went bad since: a plain grey square.
        Image32 grey{w, h, std::vector<uint32_t>(static_cast<std::size_t>(w) * h, 0xFF808080u)};
        return grey;
      });
}

std::shared_ptr<const AudioClip> WithLeadIn(std::shared_ptr<const AudioClip> clip, int ms) {
  if (!clip || ms <= 0) return clip;
  // Widened first, since 44100 * 60000 does not fit in 32 bits. At 44100 Hz, 1500 ms is 66150
  // frames; a part of a frame is dropped.
  const auto frames = static_cast<std::size_t>(static_cast<int64_t>(clip->sampleRate) * ms / 1000);
  if (clip->streamed()) {
    // A streamed track stays encoded: the silence is counted, not stored.
    auto led = std::make_shared<AudioClip>(*clip);
    // Works on a copy, because the clip passed in may be shared, and adds to any lead the clip
    // already has.
    led->leadFrames += static_cast<int64_t>(frames);
    return led;
  }
  // A frame holds one sample per channel, so 66150 frames of stereo need 132300 zeros.
  std::vector<float> samples(frames * static_cast<std::size_t>(clip->channels), 0.0f);
  samples.insert(samples.end(), clip->samples.begin(), clip->samples.end());
  return AudioClip::FromSamples(clip->name, clip->sampleRate, clip->channels, std::move(samples));
}

}  // namespace arrowsong
