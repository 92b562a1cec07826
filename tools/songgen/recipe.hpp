#pragma once
// Song recipes: the few facts from which a whole song (music and charts) is generated, read from a
// plain text catalogue file so that adding a song needs no code change.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace songgen {

enum class Mode { Major, Minor };
enum class DrumStyle { Backbeat, FourOnFloor, HalfTime, Breakbeat };

struct SongRecipe {
  int week = 0;
  std::string name;     // shown in menus and used as the song's unlock key
  std::string dirName;  // "PaperComet"
  std::string slug;     // "paper-comet"
  int bpm = 120;
  int keyRoot = 57;  // MIDI note of the tonic in the opponent's octave
  Mode mode = Mode::Minor;
  double seconds = 80.0;  // wanted length; the song is cut to whole phrases
  int price = 25;
  std::uint64_t seed = 1;
  DrumStyle style = DrumStyle::Backbeat;
  int line = 0;  // line in the catalogue file, for error messages
};

struct Catalogue {
  std::vector<std::string> weekNames;  // index = week
  std::vector<SongRecipe> songs;       // free-play order
};

class RecipeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr int kWeekCount = 6;
inline constexpr int kSongsPerWeek = 3;

// Parses the catalogue text; `source` names the file in error messages. Throws RecipeError.
Catalogue ParseCatalogue(std::string_view text, const std::string& source);
Catalogue LoadCatalogue(const std::string& path);

// Why `name` may not be a song name (it shares the progress store's key space), or "" when it may.
std::string ReservedNameReason(std::string_view name);

}  // namespace songgen
