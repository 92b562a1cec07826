/*
 * Builds resource paths from a fixed prefix and a number; only the free-play cards shift it, index
 * 0 giving "Freeplay/1".
 */
#include "content/resource_paths.hpp"

namespace arrowsong::paths {

std::string WeekAsset(int week) { return "Weeks/Week" + std::to_string(week); }
std::string Backdrop(int week) { return "Backgrounds/Background _ Week" + std::to_string(week); }
std::string Opponent(int week) { return "Players/" + std::to_string(week); }
std::string FreePlayCard(int index) { return "Freeplay/" + std::to_string(index + 1); }

}  // namespace arrowsong::paths
