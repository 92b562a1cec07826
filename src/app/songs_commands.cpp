#include "app/songs_commands.hpp"

#include <fstream>
#include <random>
#include <sstream>

#include "app/harness.hpp"
#include "app/script.hpp"
#include "content/content_assets.hpp"
#include "content/player_songs.hpp"
#include "content/resource_paths.hpp"

namespace arrowsong {
namespace fs = std::filesystem;
namespace {

constexpr int kFailed = 1;
// A command ended by a signal exits as a shell reports a process the signal killed.
constexpr int kSignalExit = 128;

std::string Difficulties(const PlayerSong& s) {
  std::string out;
  for (int d : kDiffsEasyFirst) {
    if (!s.has(d)) continue;
    if (!out.empty()) out += ", ";
    out += DifficultyName(d);
    // A negative count leaves the number out and shows the difficulty name alone; a count of 0
    // still prints as "0 notes".
    if (s.noteCounts[static_cast<std::size_t>(d)] >= 0)
      out += ' ' + std::to_string(s.noteCounts[static_cast<std::size_t>(d)]) + " notes";
  }
  return out.empty() ? "no charts" : out;
}

// A title or artist with its romanised form beside it, when the song has one.
std::string WithTranslit(const std::string& text, const std::string& translit) {
  return translit.empty() ? text : text + " (" + translit + ")";
}

// Every line these commands print goes through here: a title's control characters (an escape
// sequence that would retitle the terminal, say) are shown as \xNN, never sent raw.
void Say(std::ostream& out, const std::string& line) { out << EscapeBytes(line) << "\n"; }

}  // namespace

int SongsPathCommand(const fs::path& dataDir, std::ostream& out) {
  Say(out, PlayerSongsFolderIn(dataDir).string());
  return 0;
}

int SongsListCommand(const fs::path& dataDir, std::ostream& out) {
  const fs::path folder = PlayerSongsFolderIn(dataDir);
  std::vector<PlayerSong> songs = ListPlayerSongs(folder);
  if (songs.empty()) {
    Say(out, "no songs in " + folder.string());
    return 0;
  }
  for (PlayerSong& s : songs) {
    // Counts come from the charts themselves, so hand-made folders show them too; decoding every
    // track is left to `songs check`.
    const std::string problem = CheckPlayerSongCharts(s);
    std::string line = s.folder + ": \"" + s.title + "\"";
    if (!s.titleTranslit.empty()) line += " (" + s.titleTranslit + ")";
    if (!s.artist.empty()) line += " by " + WithTranslit(s.artist, s.artistTranslit);
    line += ": " + Difficulties(s);
    if (!problem.empty()) line += "; BROKEN: " + problem;
    Say(out, line);
  }
  return 0;
}

int SongsCheckCommand(const fs::path& dataDir, std::ostream& out) {
  const fs::path folder = PlayerSongsFolderIn(dataDir);
  std::vector<PlayerSong> songs = ListPlayerSongs(folder);
  int broken = 0;
  for (PlayerSong& s : songs) {
    const std::vector<std::string> problems = CheckPlayerSong(s);
    if (problems.empty()) continue;
    ++broken;
    for (const std::string& p : problems)
      Say(out, (fs::path("songs") / s.folder).string() + "/" + p);
  }
  if (broken) {
    Say(out, std::to_string(broken) + " of " + std::to_string(songs.size()) + " songs are broken");
    return kFailed;
  }
  Say(out, "songs: ok (" + std::to_string(songs.size()) + " in " + folder.string() + ")");
  return 0;
}

int SongsImportCommand(const fs::path& dataDir, const std::vector<std::string>& sources,
                       ImportOptions options, std::ostream& out) {
  const fs::path folder = PlayerSongsFolderIn(dataDir);
  std::size_t count = 0;
  for (const std::string& argument : sources) count += ImportSources(argument).size();
  if (!options.title.empty() && count > 1) {
    out << "--title names one song, and these sources hold " << count << "\n";
    return kFailed;
  }
  // SIGINT and SIGTERM stop the import under way, which leaves the songs folder as it was, and
  // the sources after it; the songs already imported stay.
  options.stop = [] { return StopSignal() != 0; };
  int failed = 0;
  for (const std::string& argument : sources)
    for (const fs::path& source : ImportSources(argument)) {
      try {
        Say(out, ImportSong(source, folder, options).summary);
      } catch (const ImportStopped& e) {
        Say(out, source.string() + ": not imported: " + e.what());
        return kSignalExit + StopSignal();
      } catch (const std::exception& e) {
        ++failed;
        Say(out, source.string() + ": not imported: " + e.what());
      }
    }
  if (StopSignal() != 0) return kSignalExit + StopSignal();
  return failed ? kFailed : 0;
}

std::vector<std::string> BuiltInSongNames(const fs::path& assets) {
  std::vector<std::string> names;
  for (int i = 0; i < paths::kFreePlaySongCount; ++i) {
    const fs::path card = assets / (paths::FreePlayCard(i) + ".json");
    std::ifstream in(card, std::ios::binary);
    // A skipped card leaves no gap in the result, so a position in the returned list need not
    // match the card's number.
    if (!in) continue;
    std::ostringstream text;
    text << in.rdbuf();
    try {
      names.push_back(ReadFreePlaySong(text.str(), card.string()).songNames);
    } catch (const std::exception&) {}
  }
  return names;
}

int SongsRemoveCommand(const fs::path& dataDir, const std::string& name, std::ostream& out) {
  const fs::path folder = PlayerSongsFolderIn(dataDir);
  const std::vector<PlayerSong> songs = ListPlayerSongs(folder);
  const PlayerSong* found = nullptr;
  for (const PlayerSong& s : songs)
    if (s.folder == name || s.title == name) {
      found = &s;
      break;
    }
  // A romanised title serves where the title's own script cannot be typed, when it names one song.
  if (!found) {
    std::vector<const PlayerSong*> romanised;
    for (const PlayerSong& s : songs)
      if (!s.titleTranslit.empty() && s.titleTranslit == name) romanised.push_back(&s);
    if (romanised.size() > 1) {
      std::string line = "\"" + name + "\" is the romanised title of " +
                         std::to_string(romanised.size()) + " songs:";
      for (const PlayerSong* s : romanised) line += " songs/" + s->folder;
      Say(out, line + "; name one by its folder");
      return kFailed;
    }
    if (!romanised.empty()) found = romanised.front();
  }
  if (!found) {
    Say(out, "no song named \"" + name + "\" in " + folder.string());
    return kFailed;
  }
  const PlayerSong& s = *found;
  // Moved aside first, so a removal cut short never leaves half a song in the list.
  std::random_device rd;
  const fs::path aside = folder / (".remove-" + std::to_string(rd()));
  std::error_code ec;
  fs::rename(s.dir, aside, ec);
  if (ec) {
    Say(out, "cannot remove " + s.dir.string() + ": " + ec.message());
    return kFailed;
  }
  fs::remove_all(aside, ec);
  Say(out, "removed \"" + s.title + "\" (songs/" + s.folder + ")");
  return 0;
}

}  // namespace arrowsong
