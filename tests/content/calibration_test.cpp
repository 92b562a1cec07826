// Calibration arithmetic: each tap's error against its beat, the good taps' median and spread,
// and the proposed offset, as a table of players.

#include "content/calibration.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace arrowsong::calibration {
namespace {

constexpr double kBeat = 1.0, kFirst = 2.0;
constexpr int kBeats = 24;

std::vector<double> Beats() {
  std::vector<double> b;
  for (int i = 0; i < kBeats; ++i) b.push_back(kFirst + i * kBeat);
  return b;
}

// Taps on beats `from`.. with the errors (ms) given, cycled.
std::vector<double> Taps(int from, int count, std::vector<double> errorsMs) {
  std::vector<double> t;
  for (int i = 0; i < count; ++i)
    t.push_back(kFirst + (from + i) * kBeat + errorsMs[i % errorsMs.size()] / 1000);
  return t;
}

TEST(CalibrationTest, PlayersTable) {
  struct Case {
    const char* player;
    std::vector<double> taps;
    int good;
    std::optional<int> proposed;
    double spreadAtLeast, spreadAtMost;
  };
  std::vector<double> offBeat = Taps(0, 18, {30});
  offBeat.push_back(kFirst + 30 * kBeat);         // long after the last click
  offBeat.push_back(kFirst - 2.5 * kBeat);        // before the track began
  offBeat.push_back(kFirst + 19 * kBeat + 0.53);  // on the off-beat
  offBeat.push_back(kFirst + 3 * kBeat + 0.05);   // a second tap on beat 3
  std::sort(offBeat.begin(), offBeat.end());
  const Case cases[] = {
      {"steady", Taps(2, 20, {0}), 20, 0, 0, 0.01},
      {"late", Taps(0, 18, {180}), 18, 180, 0, 0.01},
      // Past half a beat late some taps are nearer the next click; they still count as late.
      {"very late", Taps(0, 20, {470, 530, 490, 510}), 20, 500, 20, 30},
      {"noisy", Taps(1, 21, {60, -20, 100, 40, 10, 80, -40}), 21, 40, 40, 60},
      {"too few", Taps(0, 10, {20}), 10, std::nullopt, 0, 0.01},
      {"taps a beat off", offBeat, 18, 30, 0, 0.01},
      {"no taps", {}, 0, std::nullopt, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.player);
    const std::vector<double> beats = Beats();
    const Result r = Evaluate(beats, c.taps);
    EXPECT_EQ(r.goodTaps, c.good);
    EXPECT_EQ(r.taps.size(), c.taps.size());
    EXPECT_EQ(r.proposedMs, c.proposed);
    EXPECT_GE(r.spreadMs, c.spreadAtLeast);
    EXPECT_LE(r.spreadMs, c.spreadAtMost);
    if (!c.proposed) {
      EXPECT_NE(r.message.find("Only " + std::to_string(c.good) + " good taps"), std::string::npos)
          << r.message;
    }
  }
}

TEST(CalibrationTest, EachTapKeepsItsErrorAndWhyItWasDropped) {
  const std::vector<double> beats = Beats();
  std::vector<double> taps = Taps(0, 16, {-40});
  taps.push_back(kFirst + 16 * kBeat + 0.45);  // far from the player's own -40 ms
  const Result r = Evaluate(beats, taps);
  ASSERT_EQ(r.taps.size(), 17u);
  EXPECT_NEAR(r.taps[0].errorMs, -40, 1e-6);
  EXPECT_TRUE(r.taps[0].kept);
  EXPECT_FALSE(r.taps.back().kept);
  EXPECT_EQ(r.proposedMs, -40);
  EXPECT_EQ(r.message, "Median -40 ms, spread 0 ms.");
}

TEST(CalibrationTest, AnOffsetPastTheLimitIsClampedAndSaysSo) {
  // On a two-second beat a player can be 700 ms late and still be told apart from early.
  std::vector<double> twoSecond;
  for (int i = 0; i < 20; ++i) twoSecond.push_back(i * 2.0);
  std::vector<double> taps;
  for (int i = 0; i < 18; ++i) taps.push_back(i * 2.0 + 0.7);
  const Result r = Evaluate(twoSecond, taps);
  EXPECT_EQ(r.proposedMs, 500);
  EXPECT_NE(r.message.find("past the 500 ms limit"), std::string::npos) << r.message;
}

}  // namespace
}  // namespace arrowsong::calibration
