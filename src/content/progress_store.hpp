#pragma once
// The saved progress store's key table: every key the game reads or writes, spelled
// once. The store itself is platform/data/prefs.hpp; game code calls Prefs with these names.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace arrowsong {
namespace keys {

inline constexpr const char* kCoins = "coins";
inline constexpr const char* kGameMode = "gamemode";
// Capital W: the week handed to the gameplay scene. Not the "week" of the built keys below.
inline constexpr const char* kWeek = "Week";
inline constexpr const char* kDiff = "diff";
inline constexpr const char* kFreePlaySong = "freeplaysong";
inline constexpr const char* kGdprSet = "GDPRSET";
// 1 when the player declined personalised ads at the consent gate (or later, in the settings);
// "GDPRSET" is 1 then too: the question is answered. The slash keeps it apart from song names.
inline constexpr const char* kConsentDeclined = "consent/declined";
// The story menu's first-run gate.
inline constexpr const char* kWeekRunFirstTime = "weekrunfirsttime";
// The free play menu's first-run gate.
inline constexpr const char* kRunForFirstTime = "runForFirstTime";
// The story first run writes it as a literal; it equals WeekUnlockedKey(0).
inline constexpr const char* kWeek0Unlocked = "week0unlocked";

// Every fixed key of the table, for the content check.
inline constexpr std::array<std::string_view, 9> kFixedKeys = {
    kCoins,           kGameMode,      kWeek, kDiff, kFreePlaySong, kGdprSet, kWeekRunFirstTime,
    kRunForFirstTime, kWeek0Unlocked,
};

// "week" + N + "unlocked": 1 when week N is unlocked. N in decimal, no sign, no leading zeros.
std::string WeekUnlockedKey(int n);
// "week" + N + "price": coins needed to unlock week N.
std::string WeekPriceKey(int n);
// S: 1 when the free-play song named S is unlocked.
std::string SongUnlockedKey(const std::string& songName);
// S + "_price": coins taken when song S is unlocked with coins.
std::string SongPriceKey(const std::string& songName);

// "best/" + S + "/" + D + "/score", ".../accuracy" (hundredths of a percent), ".../combo": the best
// of song S on difficulty D at 1.0x. The slash keeps them apart from every song's own keys.
// Played at another rate, P percent (50 to 200), the bests are kept apart, under
// "best/" + S + "/" + D + "/rate" + P + "/score" and so on: the keys without a rate keep meaning
// 1.0x, as they did before there were rates.
std::string BestScoreKey(const std::string& songName, int diff, int ratePercent = 100);
std::string BestAccuracyKey(const std::string& songName, int diff, int ratePercent = 100);
std::string BestComboKey(const std::string& songName, int diff, int ratePercent = 100);
// One line of the bests of these songs on difficulty D at a rate, as the menus show them: the
// scores added up, the mean accuracy and the longest combo of the songs played; "BEST -" when
// none was.
std::string BestLine(const std::vector<std::string>& songNames, int diff, int ratePercent = 100);
// "offset/" + S: song S's own offset in ms, added to the audio offset whenever S plays.
std::string SongOffsetKey(const std::string& songName);

// True for a name that a free-play song must not have because its unlock key would collide with
// another key: a fixed key, a built week key ("week" + N + "unlocked" or "price"), any name
// ending in "_price", or any name with a slash (the game's own keys, such as the settings and the
// best scores, live under names with a slash).
bool IsReservedKeyName(const std::string& name);

}  // namespace keys

// The coin balance. Every change is one store transaction, so two copies of the game on one data
// directory never lose each other's coins, and the arithmetic saturates at the 32-bit limits
// instead of wrapping.
namespace coins {

// a + b, held within INT_MIN and INT_MAX.
int SaturatingAdd(int a, int b);
// Adds `delta` (negative takes) to the stored balance; returns the new balance.
int Add(int delta);
// Takes `price` and stores 1 under `unlockKey`, together, when the balance is more than the price
// (the menus' rule); otherwise changes nothing. Returns the balance it paid from, or nothing.
std::optional<int> Spend(int price, const std::string& unlockKey);

}  // namespace coins

// A song's own offset: -200 to 200 ms, positive when the player's presses land late on this song
// (its sound is heard late), so its notes are judged that much later.
namespace song_offset {

inline constexpr int kLimitMs = 200;
// The stored offset, held within the limits (a value edited out of them reads at the limit).
int Get(const std::string& songName);
// Stores `ms` held within the limits; 0 removes the key. Returns what was stored.
int Set(const std::string& songName, int ms);
// The offset that would have centred a play of mean error `meanErrorMs` played at `currentMs`.
int Proposed(int currentMs, double meanErrorMs);

}  // namespace song_offset

// The values of keys::kGameMode. Readers compare with kFreePlay only: anything else is story mode.
namespace modes {
inline constexpr const char* kStoryMode = "storymode";
inline constexpr const char* kFreePlay = "freeplay";
}  // namespace modes

}  // namespace arrowsong
