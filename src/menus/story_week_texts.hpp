#pragma once
// The story menu's texts from the content tree ("Menus/StoryWeeks"): week names, song lists and
// difficulty labels, loaded by path like any content asset.

#include <string>
#include <vector>

namespace arrowsong {

struct StoryWeekTexts {
  std::vector<std::string> weeksNames;
  std::vector<std::string> songsWeeks;
  std::vector<std::string> difficulties;
};

inline constexpr const char* kStoryWeekTextsPath = "Menus/StoryWeeks";

// Reads an object of string lists. Other members are ignored; a member of the wrong shape or text
// that is not JSON throws std::runtime_error naming the file and the offset.
StoryWeekTexts ReadStoryWeekTexts(const std::string& json, const std::string& origin);

// Registers the Resources loader for StoryWeekTexts.
void RegisterStoryWeekTexts();

}  // namespace arrowsong
