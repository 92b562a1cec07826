/*
 * Builds the names under which the preferences store keeps unlocks, prices, best results and
 * timing offsets, and does the arithmetic on the stored offsets and coin balance. Song names
 * become part of these keys, and an unlock is stored under the bare song name, so the builders and
 * the reserved-name check must change together. The offset functions clamp on both reading and
 * writing, while coin changes read, compute and write inside one transaction.
 */
#include "content/progress_store.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

#include "platform/data/prefs.hpp"

namespace arrowsong::keys {
namespace {

constexpr std::string_view kWeekPrefix = "week";
constexpr std::string_view kUnlockedSuffix = "unlocked";
constexpr std::string_view kPriceSuffix = "price";
// The underscore keeps a song's price apart from a week's: a song named "week3" gets
// "week3_price", week 3 gets "week3price".
constexpr std::string_view kSongPriceSuffix = "_price";

std::string WeekKey(int n, std::string_view suffix) {
  std::string key(kWeekPrefix);
  key += std::to_string(n);
  key += suffix;
  return key;
}

// Whether `name` is "week" + N + `suffix` for a week number N as the builders write it.
bool IsBuiltWeekKey(std::string_view name, std::string_view suffix) {
  if (!name.starts_with(kWeekPrefix) || !name.ends_with(suffix)) return false;
  // Rejects a bare "weekprice" with no number; all_of accepts an empty range, so front() below
  // would otherwise be called on an empty view.
  if (name.size() <= kWeekPrefix.size() + suffix.size()) return false;
  std::string_view digits =
      name.substr(kWeekPrefix.size(), name.size() - kWeekPrefix.size() - suffix.size());
  if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  // std::to_string writes no leading zeros, so "week0price" and "week10price" match but
  // "week07price" does not.
  return digits == "0" || digits.front() != '0';
}

}  // namespace

std::string WeekUnlockedKey(int n) { return WeekKey(n, kUnlockedSuffix); }

std::string WeekPriceKey(int n) { return WeekKey(n, kPriceSuffix); }

std::string SongUnlockedKey(const std::string& songName) { return songName; }

static std::string BestKey(const std::string& songName, int diff, int ratePercent,
                           std::string_view what) {
  std::string key = "best/" + songName + "/" + std::to_string(diff) + "/";
  // The normal rate adds no segment: "best/X/0/score" at 100, "best/X/0/rate150/score" at 150.
  if (ratePercent != 100) key += "rate" + std::to_string(ratePercent) + "/";
  return key + std::string(what);
}
std::string BestScoreKey(const std::string& songName, int diff, int ratePercent) {
  return BestKey(songName, diff, ratePercent, "score");
}
std::string BestLine(const std::vector<std::string>& songNames, int diff, int ratePercent) {
  long score = 0;
  int played = 0, combo = 0;
  double accuracy = 0;
  for (const std::string& song : songNames) {
    const int best = Prefs::GetInt(BestScoreKey(song, diff, ratePercent));
    const int hundredths = Prefs::GetInt(BestAccuracyKey(song, diff, ratePercent));
    // A song with neither a score nor an accuracy is left out of the average instead of pulling it
    // down.
    if (best <= 0 && hundredths <= 0) continue;
    ++played;
    score += best;
    // Accuracy is stored in hundredths of a percent. Stored values of 9500 and 9000 show as
    // 92.50%, each played song weighing the same.
    accuracy += hundredths / 100.0;
    combo = std::max(combo, Prefs::GetInt(BestComboKey(song, diff, ratePercent)));
  }
  // Also keeps the average below from dividing by zero.
  if (played == 0) return "BEST -";
  char line[96];
  std::snprintf(line, sizeof line, "BEST %ld  %.2f%%  COMBO %d", score, accuracy / played, combo);
  return line;
}

std::string BestAccuracyKey(const std::string& songName, int diff, int ratePercent) {
  return BestKey(songName, diff, ratePercent, "accuracy");
}
std::string BestComboKey(const std::string& songName, int diff, int ratePercent) {
  return BestKey(songName, diff, ratePercent, "combo");
}

std::string SongPriceKey(const std::string& songName) {
  return songName + std::string(kSongPriceSuffix);
}

std::string SongOffsetKey(const std::string& songName) { return "offset/" + songName; }

// The slash test covers the best-result and offset keys, whatever song they belong to.
bool IsReservedKeyName(const std::string& name) {
  std::string_view n = name;
  return std::find(kFixedKeys.begin(), kFixedKeys.end(), n) != kFixedKeys.end() ||
         IsBuiltWeekKey(n, kUnlockedSuffix) || IsBuiltWeekKey(n, kPriceSuffix) ||
         n.ends_with(kSongPriceSuffix) || n.find('/') != std::string_view::npos;
}

}  // namespace arrowsong::keys

namespace arrowsong::song_offset {

int Get(const std::string& songName) {
  return std::clamp(Prefs::GetInt(keys::SongOffsetKey(songName)), -kLimitMs, kLimitMs);
}

int Set(const std::string& songName, int ms) {
  ms = std::clamp(ms, -kLimitMs, kLimitMs);
  if (ms == 0)
    Prefs::DeleteKey(keys::SongOffsetKey(songName));
  else
    Prefs::SetInt(keys::SongOffsetKey(songName), ms);
  return ms;
}

int Proposed(int currentMs, double meanErrorMs) {
  // Halves round away from zero: 10 with a mean error of -2.5 gives 7. Nothing is stored here; Set
  // does that.
  return std::clamp(currentMs + static_cast<int>(std::lround(meanErrorMs)), -kLimitMs, kLimitMs);
}

}  // namespace arrowsong::song_offset

namespace arrowsong::coins {

int SaturatingAdd(int a, int b) {
  // Widened before adding, so INT_MAX plus 1 stays at INT_MAX instead of overflowing.
  const long long sum = static_cast<long long>(a) + b;
  return static_cast<int>(std::clamp<long long>(sum, INT_MIN, INT_MAX));
}

int Add(int delta) {
  Prefs::Transaction tx;
  const int balance = SaturatingAdd(Prefs::GetInt(keys::kCoins), delta);
  Prefs::SetInt(keys::kCoins, balance);
  tx.Commit();
  return balance;
}

std::optional<int> Spend(int price, const std::string& unlockKey) {
  Prefs::Transaction tx;
  const int balance = Prefs::GetInt(keys::kCoins);
  if (balance <= price) return std::nullopt;
  // The unlock and the payment share one commit; a refusal has already returned before either
  // write.
  Prefs::SetInt(unlockKey, 1);
  Prefs::SetInt(keys::kCoins, SaturatingAdd(balance, -price));
  tx.Commit();
  return balance;
}

}  // namespace arrowsong::coins
