// Coins are never lost or wrong: changes saturate at the 32-bit limits, a payment and its unlock
// go together, copies of the game on one data directory never lose each other's coins, and a kill
// between consent's two writes leaves neither.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <memory>
#include <vector>

#include <fstream>

#include <nlohmann/json.hpp>

#include "../support/process.hpp"
#include "app/harness.hpp"
#include "content/progress_store.hpp"
#include "platform/core/log.hpp"
#include "platform/data/prefs.hpp"
#include "scenes/consent_scene.hpp"

namespace arrowsong {
namespace {

namespace fs = std::filesystem;

// Exercises the coin total kept in Prefs from one process, from several at once and from one that
// is killed midway. Each test gets its own directory, named from the process id and the test, and
// opens the store itself, in memory or on file. Fork closes the parent's connection before it
// splits, so a child opens its own and the parent must open the store again before it reads the
// result. TearDown closes the store before it deletes the directory beneath it.
class CoinsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Debug::SetEcho(false);
    dir = fs::temp_directory_path() /
          ("arrowsong_coins_" + std::to_string(::getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Process ids are reused, so an earlier run that was cut short may have left a directory of
    // this name.
    fs::remove_all(dir);
    file = Prefs::StoreFileIn(dir);
  }
  void TearDown() override {
    // The hook is static state and would otherwise outlive the test that set it.
    Prefs::SetAfterWriteForTests(nullptr);
    Prefs::Close();
    fs::remove_all(dir);
    Debug::SetEcho(true);
  }
  // Runs `body` in a child process on its own connection to the store; returns its wait status.
  static pid_t Fork(const std::function<void()>& body) {
    Prefs::Close();  // a connection must never cross a fork
    const pid_t pid = fork();
    if (pid == 0) {
      body();
      // _exit skips static destructors, exit handlers and the flushing of inherited buffers, so
      // the child cannot repeat or disturb the parent's test run.
      _exit(0);
    }
    // Only the parent gets here. The caller has to wait on this pid to learn how the child ended.
    return pid;
  }
  fs::path dir, file;
};

TEST_F(CoinsTest, ArithmeticSaturatesAtTheIntLimits) {
  struct Case {
    int a, b, sum;
  };
  // 2147483600 + 200 is 2147483800, past INT_MAX at 2147483647, so it stops there. INT_MAX +
  // INT_MIN is -1 and must not be clamped.
  for (const Case& c : std::vector<Case>{{1, 2, 3},
                                         {2147483600, 200, INT_MAX},
                                         {INT_MAX, INT_MAX, INT_MAX},
                                         {-2147483600, -200, INT_MIN},
                                         {INT_MIN, -1, INT_MIN},
                                         {INT_MAX, INT_MIN, -1}})
    EXPECT_EQ(coins::SaturatingAdd(c.a, c.b), c.sum) << c.a << " + " << c.b;
  Prefs::OpenMemory();
  Prefs::SetInt(keys::kCoins, 2147483600);
  // Add returns the new total, and the stored value has to be that same clamped number.
  EXPECT_EQ(coins::Add(200), INT_MAX);
  EXPECT_EQ(Prefs::GetInt(keys::kCoins), INT_MAX);
}

TEST_F(CoinsTest, SpendPaysAndUnlocksTogetherOrNotAtAll) {
  Prefs::OpenMemory();
  Prefs::SetInt(keys::kCoins, 100);
  EXPECT_FALSE(coins::Spend(100, "Song A"));  // the menus' rule: more than the price
  EXPECT_EQ(Prefs::GetInt(keys::kCoins), 100);
  // Find tells a key that was never written from one holding 0, so this shows that the refused
  // purchase wrote nothing.
  EXPECT_EQ(Prefs::Find("Song A"), std::nullopt);
  // Spend returns the balance from before the payment, 100, while the store then holds 100 - 60 =
  // 40. The unlock is a 1 stored under the song's own name.
  EXPECT_EQ(coins::Spend(60, "Song A"), 100);
  EXPECT_EQ(Prefs::GetInt(keys::kCoins), 40);
  EXPECT_EQ(Prefs::GetInt("Song A"), 1);
}

TEST_F(CoinsTest, ATransactionLeftByAnErrorIsRolledBack) {
  Prefs::OpenFile(file);
  Prefs::SetInt(keys::kCoins, 5);
  try {
    // The transaction must live inside the try block: the throw destroys it on the way out, and
    // being destroyed without a commit is what undoes the 999.
    Prefs::Transaction tx;
    Prefs::SetInt(keys::kCoins, 999);
    throw std::runtime_error("the step fails");
  } catch (const std::runtime_error&) {}
  EXPECT_EQ(Prefs::GetInt(keys::kCoins), 5);
  // Reopening shows that the file holds 5 too, not just the open connection.
  Prefs::Close();
  Prefs::OpenFile(file);
  EXPECT_EQ(Prefs::GetInt(keys::kCoins), 5);
}

TEST_F(CoinsTest, ProcessesOnOneDataDirectoryLoseNoCoins) {
  Prefs::OpenFile(file);
  Prefs::SetInt(keys::kCoins, 1000);
  constexpr int kProcesses = 4, kRewards = 100;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p)
    children.push_back(Fork([&] {
      Prefs::OpenFile(file);
      // The read and the write inside Add must be one step across processes. If two children read
      // the same total, one reward of 3 would vanish from the expected 1000 + 4 * 100 * 3 = 2200.
      for (int i = 0; i < kRewards; ++i) coins::Add(3);
      // A write that fell back to memory would have been lost to the file.
      _exit(Prefs::IsPersistent() ? 0 : 3);
    }));
  for (pid_t c : children) {
    int status = 0;
    ASSERT_EQ(waitpid(c, &status, 0), c);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  Prefs::OpenFile(file);
  EXPECT_EQ(Prefs::GetInt(keys::kCoins), 1000 + kProcesses * kRewards * 3);
}

TEST_F(CoinsTest, GamesPlayingAtOnceOnOneDataDirectoryKeepEveryReward) {
  Prefs::OpenFile(file);
  Prefs::SetInt(keys::kCoins, 500);
  Prefs::Close();
  constexpr int kGames = 4;
  std::vector<std::unique_ptr<testing::GameProcess>> games;
  // All the games are started before the first is waited for, so that their payments can overlap.
  for (int g = 0; g < kGames; ++g)
    games.push_back(std::make_unique<testing::GameProcess>(
        std::vector<std::string>{"--headless", "--data-dir", dir.string(), "--assets",
                                 std::string(ARROWSONG_SOURCE_DIR) + "/tests/fixtures/assets",
                                 "--start-scene", "Prototype_Protrait", "--set",
                                 "gamemode=freeplay", "--set", "freeplaysong=0", "--seed",
                                 std::to_string(g + 1), "--autoplay", "--report",
                                 (dir / ("r" + std::to_string(g) + ".json")).string()},
        dir / ("out" + std::to_string(g) + ".txt")));
  int paid = 0;
  for (int g = 0; g < kGames; ++g) {
    ASSERT_EQ(games[g]->Wait(), 0) << games[g]->Output();
    std::ifstream in(dir / ("r" + std::to_string(g) + ".json"));
    const auto report = nlohmann::json::parse(in);
    // The expected total comes from what each game reports it paid, so the test does not depend on
    // how well a seed plays.
    paid += report["songs"][0]["coinsPaid"].get<int>();
  }
  // If no game paid anything, the sum below would hold without testing anything.
  EXPECT_GT(paid, 0);
  Prefs::OpenFile(file);
  EXPECT_EQ(Prefs::GetInt(keys::kCoins), 500 + paid);
}

TEST_F(CoinsTest, KilledBetweenConsentsWritesThePlayerKeepsNeitherOrBoth) {
  const pid_t child = Fork([&] {
    HarnessOptions o;
    o.dataDir = dir;
    o.startScene = kConsentSceneName;
    Harness h(std::move(o));
    h.Frames(2);
    // Killed the moment the first of the two writes returns.
    Prefs::SetAfterWriteForTests([](const std::string&) { raise(SIGKILL); });
    h.Click("Canvas/GDPRPanel/Agree");
    _exit(0);
  });
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // Had the hook not fired, the child would have reached _exit(0) and the checks below would prove
  // nothing.
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
  Prefs::OpenFile(file);
  // The first write had already returned when the child died, yet opening the store again must
  // show neither key.
  EXPECT_EQ(Prefs::Find(keys::kGdprSet), std::nullopt);
  EXPECT_EQ(Prefs::Find(keys::kCoins), std::nullopt);

  // Not killed, both are there.
  const pid_t second = Fork([&] {
    HarnessOptions o;
    o.dataDir = dir;
    o.startScene = kConsentSceneName;
    Harness h(std::move(o));
    h.Frames(2);
    h.Click("Canvas/GDPRPanel/Agree");
    _exit(0);
  });
  ASSERT_EQ(waitpid(second, &status, 0), second);
  Prefs::OpenFile(file);
  // The control for the killed run: the same click, left to finish, stores the consent flag and
  // 1000 coins.
  EXPECT_EQ(Prefs::GetInt(keys::kGdprSet), 1);
  EXPECT_EQ(Prefs::GetInt(keys::kCoins), 1000);
}

}  // namespace
}  // namespace arrowsong
