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

// The sung notes a difficulty keeps (all of the opponent's, the player's down to its detail),
// with lanes that follow the melody's contour.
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
