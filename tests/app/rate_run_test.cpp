// `--rate` on the command line: checked (0.5 to 2.0 in steps of 0.05, exit 2 otherwise), and a
// headless run plays its song at it, which the report says, with the song's bests kept apart
// from those of 1.0x.

#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "../support/process.hpp"

namespace arrowsong::testing {
namespace {

namespace fs = std::filesystem;

class RateRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() /
          ("arrowsong_rate_" + std::to_string(::getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  nlohmann::json ReadJson(const fs::path& file) {
    std::ifstream in(file);
    return nlohmann::json::parse(in, nullptr, false);
  }
  // One autoplayed song of week 1's first place, headless, with the run's extra arguments.
  int PlaySong(std::vector<std::string> extra) {
    std::vector<std::string> args = {"--headless",
                                     "--data-dir",
                                     (dir / "d").string(),
                                     "--start-scene",
                                     "Prototype_Protrait",
                                     "--set",
                                     "Week=1",
                                     "--autoplay",
                                     "--report",
                                     (dir / "r.json").string()};
    args.insert(args.end(), extra.begin(), extra.end());
    return RunGame(args, dir / "out.txt");
  }
  fs::path dir;
};

TEST_F(RateRunTest, ARateOffTheStepsIsRefusedWithTheRange) {
  for (const char* bad : {"2.5", "0.45", "0.53", "1.04", "abc", "nan", "inf", "", "-1", "1.5x"}) {
    SCOPED_TRACE(bad);
    std::string printed;
    EXPECT_EQ(
        RunGame({"--headless", "--data-dir", (dir / "d").string(), "--rate", bad, "--frames", "1"},
                dir / "out.txt", &printed),
        2);
    EXPECT_NE(printed.find("--rate"), std::string::npos) << printed;
    EXPECT_NE(printed.find("0.5 to 2.0 in steps of 0.05"), std::string::npos) << printed;
  }
}

TEST_F(RateRunTest, AHeadlessRunPlaysItsSongAtTheRateAndTheReportSaysIt) {
  ASSERT_EQ(PlaySong({}), 0);
  const nlohmann::json normal = ReadJson(dir / "r.json");
  ASSERT_EQ(normal["songs"].size(), 1u);
  EXPECT_EQ(normal["rate"], 1.0);
  EXPECT_EQ(normal["songs"][0]["rate"], 1.0);

  ASSERT_EQ(PlaySong({"--rate", "1.5"}), 0);
  const nlohmann::json fast = ReadJson(dir / "r.json");
  ASSERT_EQ(fast["songs"].size(), 1u);
  const nlohmann::json& song = fast["songs"][0];
  EXPECT_EQ(fast["rate"], 1.5);
  EXPECT_EQ(song["rate"], 1.5);
  // The same chart, every note struck on time by its song's clock, in two thirds of the time.
  EXPECT_EQ(song["perfectShot"], normal["songs"][0]["perfectShot"]);
  EXPECT_EQ(song["totalMissed"], 0);
  const double ratio =
      song["songSeconds"].get<double>() / normal["songs"][0]["songSeconds"].get<double>();
  EXPECT_NEAR(ratio, 1 / 1.5, 0.02);

  // Both bests are kept, each under its own rate: the plain keys are 1.0x's, as they always were.
  std::string printed;
  ASSERT_EQ(
      RunGame({"progress", "show", "--data-dir", (dir / "d").string()}, dir / "p.txt", &printed),
      0);
  const std::string title = song["title"];
  EXPECT_NE(printed.find("best/" + title + "/0/score"), std::string::npos) << printed;
  EXPECT_NE(printed.find("best/" + title + "/0/rate150/score"), std::string::npos) << printed;
}

}  // namespace
}  // namespace arrowsong::testing
