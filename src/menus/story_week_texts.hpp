#pragma once
// The story menu's texts from the content tree ("Menus/StoryWeeks"): week names, song lists and
// difficulty labels, loaded by path like any content asset.

#include <string>
#include <vector>

#include "platform/data/json_reader.hpp"

namespace arrowsong {

struct StoryWeekTexts {
  std::vector<std::string> weeksNames;
  std::vector<std::string> songsWeeks;
  std::vector<std::string> difficulties;

  static void Describe(JsonSchema<StoryWeekTexts>& s) {
    s.Field("weeksNames", &StoryWeekTexts::weeksNames);
    s.Field("songsWeeks", &StoryWeekTexts::songsWeeks);
    s.Field("difficulties", &StoryWeekTexts::difficulties);
  }
};

inline constexpr const char* kStoryWeekTextsPath = "Menus/StoryWeeks";

// Throws JsonError, its message prefixed with `origin`, for text that does not fit.
StoryWeekTexts ReadStoryWeekTexts(const std::string& json, const std::string& origin);

// Registers the Resources loader for StoryWeekTexts.
void RegisterStoryWeekTexts();

}  // namespace arrowsong
