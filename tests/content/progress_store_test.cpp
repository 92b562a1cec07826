#include "content/progress_store.hpp"

#include <gtest/gtest.h>

#include <set>

#include "content/play_rate.hpp"

namespace arrowsong {
namespace {

TEST(ProgressKeysTest, BuiltKeysFollowTheKeyTable) {
  struct Case {
    std::string built;
    std::string expected;
  };
  const Case cases[] = {
      {keys::WeekUnlockedKey(0), "week0unlocked"},
      {keys::WeekUnlockedKey(5), "week5unlocked"},
      {keys::WeekUnlockedKey(12), "week12unlocked"},
      {keys::WeekPriceKey(3), "week3price"},
      {keys::WeekPriceKey(10), "week10price"},
      {keys::SongUnlockedKey("Song"), "Song"},
      {keys::SongUnlockedKey("Harbor Lantern"), "Harbor Lantern"},
      {keys::SongPriceKey("Song"), "Song_price"},
      {keys::SongPriceKey("Harbor Lantern"), "Harbor Lantern_price"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.built, c.expected);
  // The literal the story first run writes is the key the builder gives for week 0.
  EXPECT_EQ(keys::WeekUnlockedKey(0), keys::kWeek0Unlocked);
}

// Bests at 1.0x keep the keys they always had; every other rate has keys of its own.
TEST(ProgressKeysTest, BestsOfEachRateHaveTheirOwnKeysAndThoseOfOneTimesAreUnchanged) {
  EXPECT_EQ(keys::BestScoreKey("Tin Kite", 2), "best/Tin Kite/2/score");
  EXPECT_EQ(keys::BestScoreKey("Tin Kite", 2, 100), "best/Tin Kite/2/score");
  EXPECT_EQ(keys::BestAccuracyKey("Tin Kite", 2), "best/Tin Kite/2/accuracy");
  EXPECT_EQ(keys::BestComboKey("Tin Kite", 2), "best/Tin Kite/2/combo");
  EXPECT_EQ(keys::BestScoreKey("Tin Kite", 2, 150), "best/Tin Kite/2/rate150/score");
  EXPECT_EQ(keys::BestAccuracyKey("Tin Kite", 0, 50), "best/Tin Kite/0/rate50/accuracy");
  EXPECT_EQ(keys::BestComboKey("Tin Kite", 1, 200), "best/Tin Kite/1/rate200/combo");
}

TEST(PlayRateStepsTest, RatesAreTheStepsFromHalfToDouble) {
  for (const char* good : {"0.5", "0.50", "0.75", "1", "1.0", "1.05", "1.5", "1.95", "2", "2.0"})
    EXPECT_TRUE(play_rate::Parse(good)) << good;
  for (const char* bad :
       {"0.45", "2.05", "1.04", "1.051", "0", "-1", "nan", "inf", "1.5x", " 1.5", "", "1e0x"})
    EXPECT_FALSE(play_rate::Parse(bad)) << bad;
  EXPECT_EQ(*play_rate::Parse("1.05"), 1.05);
  const std::pair<double, const char*> labels[] = {{0.5, "0.5x"},   {0.75, "0.75x"}, {1.0, "1.0x"},
                                                   {1.05, "1.05x"}, {1.5, "1.5x"},   {2.0, "2.0x"}};
  for (const auto& [rate, label] : labels) EXPECT_EQ(play_rate::Label(rate), label);
  EXPECT_EQ(play_rate::NearestPercent(1.4999999), 150);
  EXPECT_EQ(play_rate::NearestPercent(9.0), 200);
}

TEST(ProgressKeysTest, FixedKeysAreDistinctAndNoneIsABuiltWeekKeyButWeek0) {
  std::set<std::string_view> distinct(keys::kFixedKeys.begin(), keys::kFixedKeys.end());
  EXPECT_EQ(distinct.size(), keys::kFixedKeys.size());
  for (int n = 1; n <= 5; ++n) {
    EXPECT_FALSE(distinct.count(keys::WeekUnlockedKey(n))) << n;
    EXPECT_FALSE(distinct.count(keys::WeekPriceKey(n))) << n;
  }
}

TEST(ProgressKeysTest, ReservedNamesAreTheKeysASongNameWouldCollideWith) {
  struct Case {
    const char* name;
    bool reserved;
  };
  const Case cases[] = {
      // Every fixed key, spelled exactly as stored.
      {"coins", true},
      {"gamemode", true},
      {"Week", true},
      {"diff", true},
      {"freeplaysong", true},
      {"GDPRSET", true},
      {"weekrunfirsttime", true},
      {"runForFirstTime", true},
      {"week0unlocked", true},
      // Case matters: these are other keys.
      {"Coins", false},
      {"week", false},
      {"WEEK", false},
      {"gdprset", false},
      // Built week keys, for any week number as the builders write it.
      {"week1unlocked", true},
      {"week5price", true},
      {"week0price", true},
      {"week42unlocked", true},
      // Not what a builder writes: no number, a leading zero, a sign, other text.
      {"weekunlocked", false},
      {"weekprice", false},
      {"week01price", false},
      {"week-1unlocked", false},
      {"week1 unlocked", false},
      {"week1x", false},
      {"Week1unlocked", false},
      // Any name ending in "_price" collides with some song's price key.
      {"Song_price", true},
      {"_price", true},
      {"Quillmoth_price", true},
      {"Song_Price", false},
      {"Song_price ", false},
      // Ordinary song names.
      {"Quillmoth", false},
      {"Harbor Lantern", false},
      {"", false},
      {"coins2", false},
      // A slash is kept for the game's own keys (settings, best scores).
      {"settings/musicVolume", true},
      {"Quill/moth", true},
  };
  for (const Case& c : cases) EXPECT_EQ(keys::IsReservedKeyName(c.name), c.reserved) << c.name;
}

}  // namespace
}  // namespace arrowsong
