#pragma once
// A play, kept to be watched and judged again: every press and release of the lanes with its time
// on the song clock, what the song was and how it was played (offsets, rate, lane mods, ghost
// tapping), the chart's content hash, which of its notes came to be played, and what the play
// earned. Kept as small files in the replays folder beside the progress store.
//
// The file: "ASRP", a version byte, the fields as varints and strings, the events, and a CRC-32 of
// everything before it. Times are the exact doubles the game judged, so judging them again gives
// the very same results. A file that is cut short, changed or from a newer game is refused with a
// message, never half read.

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace arrowsong {

struct Song;

// Mirror swaps left with right and down with up; the shuffle moves the lanes by a permutation drawn
// from its seed (never the one that leaves them be). Both on: shuffled, then mirrored.
struct LaneMods {
  bool mirror = false;
  bool shuffle = false;
  std::uint32_t shuffleSeed = 0;

  bool any() const { return mirror || shuffle; }
  bool operator==(const LaneMods&) const = default;
};

// The lane a note of chart lane `l` is played on is LaneMap(mods)[l].
std::array<int, 4> LaneMap(const LaneMods& mods);

// One lane going down or up, as the scorer was told of it.
struct ReplayEvent {
  enum class Kind : std::uint8_t { Press, Release };
  Kind kind = Kind::Press;
  int lane = 0;
  // False for a press before the song clock ran (it is judged against no note).
  bool clockRunning = true;
  double songTime = 0;
  // How far the notes' windows had been closed on the song clock when it was judged: the notes
  // whose windows ended before this had been missed already.
  double closedTo = 0;

  bool operator==(const ReplayEvent&) const = default;
};

// What a play earned, as the results panel shows it.
struct ReplayTally {
  int perfect = 0, good = 0, bad = 0, miss = 0;
  int maxCombo = 0;
  int points = 0;
  double accuracyPercent = 0;

  bool operator==(const ReplayTally&) const = default;
};

struct Replay {
  static constexpr std::uint8_t kVersion = 1;

  enum class Mode : std::uint8_t { Story, FreePlay, PlayerSong };
  Mode mode = Mode::FreePlay;
  int week = 0;
  int diff = 0;
  // Story: the place in the week; free play: the card.
  int song = 0;
  // A song of the songs folder: its folder.
  std::string playerFolder;
  std::string title;
  // Seconds since 1970 (UTC) when the play ended.
  std::int64_t playedAt = 0;
  // True for a play of the practice screen, and how many times its loop came round.
  bool practice = false;
  int loops = 0;

  std::uint64_t chartHash = 0;
  double rate = 1.0;
  int audioOffsetMs = 0, visualOffsetMs = 0, songOffsetMs = 0;
  bool ghostTapping = false;
  LaneMods mods;

  // One flag per player entry of the chart, in chart order: the note was made and played (the
  // easy charts of the story leave about half out, and an entry on no lane makes nothing).
  std::vector<bool> notesPlayed;
  std::vector<ReplayEvent> events;

  bool won = false;
  // The windows were closed to here when the song's end was decided.
  double endClosedTo = 0;
  ReplayTally tally;
};

class ReplayError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

std::string EncodeReplay(const Replay& replay);
// Throws ReplayError saying what is wrong with the bytes.
Replay DecodeReplay(const std::string& bytes);
// Written to a hidden file beside `file`, synced and renamed into place: a crash leaves the old
// file or the new one, never half of one. Throws ReplayError when it cannot be written.
void WriteReplayFile(const std::filesystem::path& file, const Replay& replay);
// Throws ReplayError naming the file and what is wrong.
Replay ReadReplayFile(const std::filesystem::path& file);

// The content hash of a chart's player entries (their times, lanes and holds, in order): a chart
// whose notes change hashes differently, a title or an opponent's part does not count.
std::uint64_t ChartContentHash(const Song& song);
// The player entries' count, in the order ChartContentHash and notesPlayed take them.
std::size_t PlayerEntryCount(const Song& song);

// The replays folder of a data directory.
std::filesystem::path ReplaysDir(const std::filesystem::path& dataDir);
// The folder beside the open progress store; empty when the store is in memory.
std::filesystem::path CurrentReplaysDir();

// The replays that are kept: the newest kKeptPlays plays, and every play that holds the best
// score of its song, difficulty and rate.
inline constexpr std::size_t kKeptPlays = 100;

struct ReplayListing {
  std::filesystem::path file;
  Replay replay;
};
// The readable replays of `dir`, newest first; `damaged` gets one line per file that is not.
std::vector<ReplayListing> ListReplays(const std::filesystem::path& dir,
                                       std::vector<std::string>* damaged = nullptr);
// Stores `replay` in `dir` under a name from its time, then lets go of the plays no longer kept.
// Returns the file.
std::filesystem::path SaveReplay(const std::filesystem::path& dir, const Replay& replay);

// "2027-01-02 05:40": a replay's date as the list shows it (UTC).
std::string ReplayDate(std::int64_t playedAt);
// "1.00x"
std::string ReplayRateText(double rate);

}  // namespace arrowsong
