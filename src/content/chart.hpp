#pragma once
// The chart format: a root object whose `song` holds the song, its sections (`notes`) and their
// note entries. Records are plain data, filled by the JSON reader by property name.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/json_reader.hpp"

namespace arrowsong {

// Where in a note entry each value sits; an entry holds at least kNoteEntryMinLength numbers.
inline constexpr std::size_t kNoteEntryTime = 0;  // milliseconds from the start of the audio
inline constexpr std::size_t kNoteEntryLane = 1;  // 0 left, 1 down, 2 up, 3 right; else nothing
inline constexpr std::size_t kNoteEntryHold = 2;  // milliseconds; 0 or less is a tap
inline constexpr std::size_t kNoteEntryMinLength = 3;
inline constexpr int kLaneCount = 4;

// One section of a chart.
struct ChartSection {
  bool mustHitSection = false;  // true: the player's section; false or absent: the opponent's
  std::int32_t typeOfSection = 0;
  std::int32_t lengthInSteps = 0;
  JsonNumberRows sectionNotes;  // note entries, in order
  std::optional<std::int32_t> bpm;
  std::optional<bool> changeBPM;
  std::optional<bool> altAnim;

  JsonPresence present;  // which properties the file held

  static void Describe(JsonSchema<ChartSection>& s);
};

struct Song {
  std::string player2;
  std::string player1;
  float speed = 0.0f;
  bool needsVoices = false;
  JsonUntypedList sectionLengths;
  std::string song;                 // the title
  std::vector<ChartSection> notes;  // sections in play order
  std::int32_t bpm = 0;
  std::int32_t sections = 0;
  bool validScore = false;

  JsonPresence present;

  static void Describe(JsonSchema<Song>& s);
};

struct Root {
  Song song;

  JsonPresence present;

  static void Describe(JsonSchema<Root>& s);
};

// Bounds on what a chart may hold, far beyond any song (a 100,000-note chart is hours long), so a
// runaway file is refused at once with a clear message instead of eating memory and minutes.
inline constexpr std::size_t kMaxChartBytes = std::size_t{16} << 20;
inline constexpr std::size_t kMaxChartEntries = 150000;  // every section's entries together

// A chart over one of the bounds above; what() names the bound.
class ChartTooLarge : public JsonError {
 public:
  using JsonError::JsonError;
};

// Reads a chart exactly as the game does. Throws JsonError for text that is not JSON or does not
// fit the records, ChartTooLarge for one over the bounds; a chart that lacks what the game needs
// still reads (see ValidateChart).
Root ReadChart(std::string_view text);

// Something the game could not play: where in the chart, and what.
struct ChartProblem {
  std::string where;    // e.g. "song.notes[3].sectionNotes"
  std::string problem;  // e.g. "missing"
};

// What a chart that read lacks for the game to play it: the song object, its title, its sections,
// a section's entries. Empty when the chart is playable. Entries on other lanes are not problems.
std::vector<ChartProblem> ValidateChart(const Root& root);

}  // namespace arrowsong
