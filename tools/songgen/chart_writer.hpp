#pragma once
// Charts and catalogue assets as compact, deterministic JSON text.

#include <string>
#include <vector>

#include "composer.hpp"
#include "recipe.hpp"

namespace songgen {

enum class Difficulty { Normal = 0, Easy = 1, Hard = 2 };
inline constexpr Difficulty kDifficulties[] = {Difficulty::Normal, Difficulty::Easy,
                                               Difficulty::Hard};

struct ChartEntry {
  int timeMs;
  int lane;  // 0 left, 1 down, 2 up, 3 right
  int holdMs;
  int bar;
};

// The sung notes a difficulty keeps: all of the opponent's, and of the player's enough to win
// with room to spare (beats first, then eighths, then sixteenths), each easier chart a subset of
// the harder one. Lanes follow the melody's contour, and no player entry comes while its lane's
// hit window could still be open for the entry before. Throws when a song has too few sung notes.
std::vector<ChartEntry> ChartEntries(const Composition& c, Difficulty d);

std::string ChartJson(const Composition& c, const SongRecipe& recipe, Difficulty d);

// Resource paths, without extension, relative to the asset root.
std::string ChartPath(const SongRecipe& s, Difficulty d);
std::string InstPath(const SongRecipe& s);
std::string VoicesPath(const SongRecipe& s);
std::string LogoPath(const SongRecipe& s);

std::string WeekJson(const Catalogue& cat, int week);
std::string FreePlayCardJson(const SongRecipe& s);
std::string AllFreePlaySongsJson(const Catalogue& cat);
std::string StoryWeeksJson(const Catalogue& cat);

std::string JsonString(const std::string& s);

}  // namespace songgen
