#pragma once
// Every path by which the game finds content at run time, built in one place. N is a week index,
// i a free-play index counted from 0.

#include <string>

namespace arrowsong::paths {

// Week asset of story week N: "Weeks/Week" + N.
std::string WeekAsset(int week);
// Stage backdrop template of week N: "Backgrounds/Background _ Week" + N.
std::string Backdrop(int week);
// Opponent character template of week N: "Players/" + N.
std::string Opponent(int week);
// Player character template.
inline constexpr const char* kPlayerBf = "Bf/PlayerBf";
// Companion character template.
inline constexpr const char* kPlayerGf = "Gf/PlayerGf";
// Card of free-play song i: "Freeplay/" + (i + 1), the cards being numbered from 1.
std::string FreePlayCard(int index);
// The free-play catalogue.
inline constexpr const char* kAllFreePlaySongs = "Freeplay/AllFreePlaySongs";

// How many free-play songs the next-song cycle runs through (indices 0 to 17).
inline constexpr int kFreePlaySongCount = 18;

}  // namespace arrowsong::paths
