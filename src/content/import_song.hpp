#pragma once
// Importing songs into the songs folder: StepMania (.sm, .ssc), osu!mania (.osu, .osz) and the
// game's own charts. Each reader turns its source into notes at absolute milliseconds of the
// music; the install step writes the game's charts, copies the audio and moves the finished folder
// into place in one rename, so a failed import leaves the songs folder as it was.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace arrowsong {

class ImportError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
// An import that was asked to stop (ImportOptions::stop) and left the songs folder as it was.
class ImportStopped : public ImportError {
 public:
  ImportStopped() : ImportError("stopped; the songs folder is as it was") {}
};

// One note, in milliseconds from the start of the music file.
struct ChartNote {
  double ms = 0;
  int lane = 0;  // 0 left, 1 down, 2 up, 3 right
  double holdMs = 0;
};

struct ImportedChart {
  int diff = 0;  // the stored diff: 0 normal, 1 easy, 2 hard
  std::vector<ChartNote> notes;
};

struct ImportedSong {
  std::string title, artist;
  // The same in Latin letters, when the source gives them apart (a title in Japanese, say).
  std::string titleTranslit, artistTranslit;
  // The music: a file to copy, or bytes taken from an archive.
  std::filesystem::path audioFile;
  std::vector<std::uint8_t> audioBytes;
  std::string audioName;                        // for messages
  std::filesystem::path voicesFile, coverFile;  // own-format folders only
  int leadInMs = 0;                             // silence the source plays before the music
  std::string leadInWhere;                      // where the source sets it, for messages
  std::vector<ImportedChart> charts;
  // What was not taken: "mines" -> 3, "the Edit chart" -> 1, ...
  std::map<std::string, int> leftOut;
};

// Readers. Each throws ImportError with a message that names the file.
ImportedSong ReadStepMania(const std::filesystem::path& file);
// The same from a file's text, `ssc` for the .ssc layout; the music is named, not looked for.
ImportedSong ReadStepManiaText(const std::string& text, const std::string& origin, bool ssc);
// `text` is a whole .osu file named `origin`; the set decides difficulties by star order.
struct OsuBeatmap {
  std::string title, artist, version, audioFilename;
  std::string titleUnicode, artistUnicode;  // in the original script; title, artist romanised
  int leadInMs = 0;
  std::string leadInWhere;  // "FILE: line N: AudioLeadIn"
  std::vector<ChartNote> notes;
  double overallDifficulty = 0;
  double Stars() const;  // our measure of difficulty: notes per second over the drain time
};
OsuBeatmap ReadOsuBeatmap(const std::string& text, const std::string& origin);
// A set of 4-key beatmaps (others are counted into leftOut by the caller) to one song.
ImportedSong SongFromOsuSet(std::vector<OsuBeatmap> maps, std::map<std::string, int> leftOut);
ImportedSong ReadOsuFile(const std::filesystem::path& file);
ImportedSong ReadOsuArchive(const std::filesystem::path& file);
ImportedSong ReadOwnChart(const std::filesystem::path& file);
ImportedSong ReadOwnFolder(const std::filesystem::path& dir);
// Picks the reader from the file's extension, or a folder's contents.
ImportedSong ReadSongSource(const std::filesystem::path& source);

struct ImportOptions {
  bool replace = false;  // replace a song of the same name instead of refusing
  std::string title;     // instead of the source's title
  // Names of the built-in songs: their stored keys (unlock flag, scores) must stay theirs.
  std::vector<std::string> builtInTitles;
  // Asked between the steps of an import and while its audio decodes; when it says yes, the
  // import throws ImportStopped and leaves the songs folder as it was. Once the new folder is
  // being moved into place the import finishes.
  std::function<bool()> stop;
};

struct ImportResult {
  std::string folder;
  std::string summary;  // one line: title, difficulties, note counts, what was left out
};

// The earliest a first note may come, so that it can fall from the top of the screen.
inline constexpr int kMinFirstNoteMs = 2000;
// Source files beyond this size are refused before they are read.
inline constexpr std::uintmax_t kMaxSourceBytes = 8u << 20;
// A source file's whole text; throws ImportError when it cannot be read or passes kMaxSourceBytes.
std::string ReadSourceText(const std::filesystem::path& file);
// The plain file `name` names under `dir`, matched without regard to case one folder at a time
// ('/' or '\\' between folders), as sources made on other systems name their files; empty when
// there is none, or when the name would leave `dir` or pass through a link.
std::filesystem::path FindSourceFile(const std::filesystem::path& dir, const std::string& name);
// The text without the spaces, tabs and line ends around it.
std::string TrimSpace(const std::string& s);

// What `songs import` makes of one argument: the argument itself, or for a folder that holds no
// song of its own (a pack), each of its subfolders, in name order.
std::vector<std::filesystem::path> ImportSources(const std::filesystem::path& source);

// Imports one source into `songsDir` (created when absent). Throws ImportError.
ImportResult ImportSong(const std::filesystem::path& source, const std::filesystem::path& songsDir,
                        const ImportOptions& options = {});
// Installs what a reader produced. Throws ImportError.
ImportResult InstallSong(ImportedSong song, const std::filesystem::path& songsDir,
                         const ImportOptions& options = {});

// The game's chart text for `notes` (all in player sections), title `title`.
std::string WriteChartJson(const std::string& title, const std::vector<ChartNote>& notes);

}  // namespace arrowsong
