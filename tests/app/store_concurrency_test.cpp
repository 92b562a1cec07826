// Many copies of the game starting at the same moment on one new data directory: every copy's
// writes and every coin are in the store afterwards, and no copy fell back to memory. Real
// processes throughout: forked copies of the store code released together (the most contention
// there can be), and the game's own binary playing songs side by side.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <map>

#include <nlohmann/json.hpp>

#include "../support/process.hpp"
#include "../support/test_folder.hpp"
#include "content/progress_store.hpp"
#include "platform/data/prefs.hpp"

namespace arrowsong::testing {
namespace {

namespace fs = std::filesystem;

constexpr int kCopies = 8;

class StoreConcurrencyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = testing::FreshTestFolder("arrowsong_concurrent");
    Prefs::Close();  // no open store may be shared with a forked copy
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  // The store's entries, read without opening it for writing.
  static std::map<std::string, PrefValue> Stored(const fs::path& dataDir) {
    std::string why;
    std::map<std::string, PrefValue> values;
    if (auto entries = Prefs::ReadFileEntries(Prefs::StoreFileIn(dataDir), why))
      for (PrefEntry& e : *entries) values[e.key] = e.value;
    else
      ADD_FAILURE() << "unreadable store: " << why;
    return values;
  }
  fs::path dir;
};

// What one forked copy does: open the store as the game does, write a key of its own, take three
// rewards, each one transaction. Exits 0 when every write reached the file.
[[noreturn]] void ForkedCopy(const fs::path& dataDir, int copy, int startFd) {
  char go = 0;
  if (::read(startFd, &go, 1) < 0) _exit(4);
  Prefs::OpenFile(Prefs::StoreFileIn(dataDir));
  Prefs::SetInt("copy/" + std::to_string(copy), copy + 1);
  for (int reward = 0; reward < 3; ++reward) coins::Add(100 + copy);
  const bool kept = Prefs::IsPersistent() && !Prefs::LostWrites();
  Prefs::Close();
  _exit(kept ? 0 : 3);
}

TEST_F(StoreConcurrencyTest, CopiesStartingTogetherOnNewDirectoriesKeepEveryKeyAndCoin) {
  constexpr int kTrials = 50;
  int expectedCoins = 0;
  for (int copy = 0; copy < kCopies; ++copy) expectedCoins += 3 * (100 + copy);
  int failedTrials = 0;
  for (int trial = 0; trial < kTrials; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    const fs::path data = dir / ("data" + std::to_string(trial));  // new: not even the folder
    int start[2];
    ASSERT_EQ(::pipe(start), 0);
    std::vector<pid_t> copies;
    for (int copy = 0; copy < kCopies; ++copy) {
      const pid_t pid = ::fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        ::close(start[1]);
        ForkedCopy(data, copy, start[0]);
      }
      copies.push_back(pid);
    }
    // Closing the pipe releases every copy at once.
    ::close(start[0]);
    ::close(start[1]);
    bool allKept = true;
    for (pid_t pid : copies) {
      int status = 0;
      ASSERT_EQ(::waitpid(pid, &status, 0), pid);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
          << "a copy lost a write (status " << status << ")";
      allKept = allKept && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    const std::map<std::string, PrefValue> stored = Stored(data);
    for (int copy = 0; copy < kCopies; ++copy) {
      const auto it = stored.find("copy/" + std::to_string(copy));
      EXPECT_TRUE(it != stored.end() && it->second == PrefValue(copy + 1)) << "copy " << copy;
      allKept = allKept && it != stored.end();
    }
    const auto coinsIt = stored.find(keys::kCoins);
    ASSERT_NE(coinsIt, stored.end());
    EXPECT_EQ(coinsIt->second, PrefValue(expectedCoins));
    allKept = allKept && coinsIt->second == PrefValue(expectedCoins);
    // Nothing was taken for a bad store and moved aside.
    for (const auto& e : fs::directory_iterator(data))
      EXPECT_EQ(e.path().filename().string().find("corrupt"), std::string::npos) << e.path();
    if (!allKept) ++failedTrials;
  }
  EXPECT_EQ(failedTrials, 0) << "of " << kTrials << " trials";
}

// The game itself: eight copies play a song to its win on one new data directory at once. Each
// stores its own --set key, says its store took every write, and the stored balance is every
// copy's reward added up.
TEST_F(StoreConcurrencyTest, GamesPlayingTogetherOnANewDirectoryKeepEveryCoin) {
  constexpr int kTrials = 3;
  for (int trial = 0; trial < kTrials; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    const fs::path data = dir / ("data" + std::to_string(trial));
    std::vector<std::unique_ptr<GameProcess>> games;
    for (int copy = 0; copy < kCopies; ++copy) {
      const std::string n = std::to_string(copy);
      games.push_back(std::make_unique<GameProcess>(
          std::vector<std::string>{"--headless", "--data-dir", data.string(), "--start-scene",
                                   "Prototype_Protrait", "--autoplay", "--seed", n, "--set",
                                   "copy/" + n + "=" + n, "--report",
                                   (dir / ("report" + n + ".json")).string()},
          dir / ("out" + n + ".txt")));
    }
    int paid = 0;
    for (int copy = 0; copy < kCopies; ++copy) {
      const std::string n = std::to_string(copy);
      EXPECT_EQ(games[copy]->Wait(120), 0) << games[copy]->Output();
      std::ifstream in(dir / ("report" + n + ".json"));
      nlohmann::json r = nlohmann::json::parse(in, nullptr, false);  // a missing key reads null
      ASSERT_TRUE(r.is_object()) << games[copy]->Output();
      EXPECT_EQ(r["storeWritable"], true);
      ASSERT_EQ(r["songs"].size(), 1u) << r.dump();
      EXPECT_EQ(r["songs"][0]["result"], "win");
      paid += r["songs"][0]["coinsPaid"].get<int>();
    }
    const std::map<std::string, PrefValue> stored = Stored(data);
    for (int copy = 0; copy < kCopies; ++copy) {
      const auto it = stored.find("copy/" + std::to_string(copy));
      EXPECT_TRUE(it != stored.end() && it->second == PrefValue(copy)) << "copy " << copy;
    }
    ASSERT_TRUE(stored.count(keys::kCoins));
    EXPECT_GT(paid, 0);
    EXPECT_EQ(stored.at(keys::kCoins), PrefValue(paid));
  }
}

}  // namespace
}  // namespace arrowsong::testing
