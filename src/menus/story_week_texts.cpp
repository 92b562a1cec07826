/*
 * Parses the story menu's texts from JSON and teaches the resource system to load them by path.
 */
#include "menus/story_week_texts.hpp"

#include <fstream>
#include <memory>
#include <sstream>

#include "platform/data/resources.hpp"

namespace arrowsong {

StoryWeekTexts ReadStoryWeekTexts(const std::string& json, const std::string& origin) {
  try {
    return ReadJson<StoryWeekTexts>(json);
  } catch (const JsonError& e) {
    // Rethrown with the origin in front, so the message names the asset as well as the place
    // inside it.
    throw JsonError(origin + ": " + e.where(), e.problem());
  }
}

void RegisterStoryWeekTexts() {
  Resources::RegisterLoader<StoryWeekTexts>(
      [](const std::string& path) -> std::shared_ptr<const StoryWeekTexts> {
        auto file = Resources::Resolve(path, {".json"});
        // An asset that cannot be found yields null, whereas one that is found but malformed
        // throws JsonError.
        if (!file) return nullptr;
        std::ifstream in(*file, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return std::make_shared<const StoryWeekTexts>(ReadStoryWeekTexts(text.str(), path));
      });
}

}  // namespace arrowsong
