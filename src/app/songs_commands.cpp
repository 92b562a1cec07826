#include "app/songs_commands.hpp"

#include <fstream>
#include <random>
#include <sstream>

#include "app/harness.hpp"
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
    if (s.noteCounts[static_cast<std::size_t>(d)] >= 0)
      out += ' ' + std::to_string(s.noteCounts[static_cast<std::size_t>(d)]) + " notes";
  }
  return out.empty() ? "no charts" : out;
}

}  // namespace

int SongsPathCommand(const fs::path& dataDir, std::ostream& out) {
  out << PlayerSongsFolderIn(dataDir).string() << "\n";
  return 0;
}

int SongsListCommand(const fs::path& dataDir, std::ostream& out) {
  const fs::path folder = PlayerSongsFolderIn(dataDir);
  std::vector<PlayerSong> songs = ListPlayerSongs(folder);
  if (songs.empty()) {
    out << "no songs in " << folder.string() << "\n";
    return 0;
  }
  for (PlayerSong& s : songs) {
    // Counts come from the charts themselves, so hand-made folders show them too; decoding every
    // track is left to `songs check`.
    const std::string problem = CheckPlayerSongCharts(s);
    out << s.folder << ": \"" << s.title << "\"";
    if (!s.artist.empty()) out << " by " << s.artist;
    out << ": " << Difficulties(s);
    if (!problem.empty()) out << "; BROKEN: " << problem;
    out << "\n";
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
      out << (fs::path("songs") / s.folder).string() << "/" << p << "\n";
  }
  if (broken) {
    out << broken << " of " << songs.size() << " songs are broken\n";
    return kFailed;
  }
  out << "songs: ok (" << songs.size() << " in " << folder.string() << ")\n";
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
        out << ImportSong(source, folder, options).summary << "\n";
      } catch (const ImportStopped& e) {
        out << source.string() << ": not imported: " << e.what() << "\n";
        return kSignalExit + StopSignal();
      } catch (const std::exception& e) {
        ++failed;
        out << source.string() << ": not imported: " << e.what() << "\n";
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
  for (const PlayerSong& s : ListPlayerSongs(folder)) {
    if (s.folder != name && s.title != name) continue;
    // Moved aside first, so a removal cut short never leaves half a song in the list.
    std::random_device rd;
    const fs::path aside = folder / (".remove-" + std::to_string(rd()));
    std::error_code ec;
    fs::rename(s.dir, aside, ec);
    if (ec) {
      out << "cannot remove " << s.dir.string() << ": " << ec.message() << "\n";
      return kFailed;
    }
    fs::remove_all(aside, ec);
    out << "removed \"" << s.title << "\" (songs/" << s.folder << ")\n";
    return 0;
  }
  out << "no song named \"" << name << "\" in " << folder.string() << "\n";
  return kFailed;
}

}  // namespace arrowsong
