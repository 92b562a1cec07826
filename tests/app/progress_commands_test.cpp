/*
 * Checks the commands that list and erase saved progress by calling them directly with a data
 * directory and a string stream. Store writes through the shared Prefs and closes it again, so
 * each command starts from what is on disk; Show then returns the listing for an exact comparison.
 * The tests fix the listing's format, the exit codes and which keys outlive a reset, and that a
 * missing store is not created.
 */
#include "app/progress_commands.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <sstream>

#include "../support/harnesses.hpp"
#include "platform/core/log.hpp"
#include "platform/data/prefs.hpp"

namespace arrowsong {
namespace {

namespace fs = std::filesystem;

class ProgressCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSharedState();
    // mkdtemp overwrites the X's in place with a unique suffix, so it needs a writable buffer, and
    // the string holds the real path only after the call.
    std::string pattern = (fs::temp_directory_path() / "arrowsong-cmd-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    // Left uncreated, so that tests can tell whether a command made it.
    dataDir_ = root_ / "data";
  }
  void TearDown() override {
    // Closes the store before its directory is deleted. The error code overload keeps a failed
    // clean-up from throwing.
    Prefs::Close();
    std::error_code ec;
    fs::remove_all(root_, ec);
    ResetSharedState(false);
  }
  void Store(const std::function<void()>& writes) {
    Prefs::OpenFile(Prefs::StoreFileIn(dataDir_));
    writes();
    Prefs::Close();
  }
  std::string Show(int expectedCode = 0) {
    std::ostringstream out;
    EXPECT_EQ(ProgressShowCommand(dataDir_, out), expectedCode);
    return out.str();
  }

  fs::path root_;
  fs::path dataDir_;
};

// Keys sort by byte, so capitals come before lower case: Week precedes coins. A key with a space
// is quoted, and quotes, backslashes and newlines in strings are escaped, which keeps each entry
// on one line.
TEST_F(ProgressCommandsTest, ShowListsEveryKeySortedWithStringsQuoted) {
  Store([] {
    Prefs::SetInt("coins", 1000);
    Prefs::SetString("gamemode", "freeplay");
    Prefs::SetInt("Week", 2);
    Prefs::SetInt("week1price", -5000);
    Prefs::SetString("note", "say \"hi\"\\\n");
    Prefs::SetString("empty", "");
    Prefs::SetInt("Harbor Lantern", 1);
  });
  EXPECT_EQ(Show(),
            "\"Harbor Lantern\" = 1\n"
            "Week = 2\n"
            "coins = 1000\n"
            "empty = \"\"\n"
            "gamemode = \"freeplay\"\n"
            "note = \"say \\\"hi\\\"\\\\\\n\"\n"
            "week1price = -5000\n");
}

TEST_F(ProgressCommandsTest, ShowOfAMissingStoreSaysSoAndCreatesNothing) {
  EXPECT_EQ(Show(), "no saved progress in " + Prefs::StoreFileIn(dataDir_).string() + "\n");
  EXPECT_FALSE(fs::exists(dataDir_));
  // A store opened and closed without a write reads the same as a missing one.
  Store([] {});
  EXPECT_EQ(Show(), "no saved progress in " + Prefs::StoreFileIn(dataDir_).string() + "\n");
}

// A directory in the file's place makes opening fail even for root, which file permissions would
// not.
TEST_F(ProgressCommandsTest, ShowOfAnUnopenableStoreFails) {
  fs::create_directories(Prefs::StoreFileIn(dataDir_));  // a directory where the file should be
  std::string out = Show(1);
  EXPECT_NE(out.find("cannot open"), std::string::npos) << out;
}

// What survives is decided by the settings/ prefix: GDPRSET is erased despite its name. The
// listing after the refusal, exit code 2, proves that nothing was touched without the
// confirmation.
TEST_F(ProgressCommandsTest, ResetNeedsYesThenClearsTheProgressButKeepsSettingsAndBindings) {
  Store([] {
    Prefs::SetInt("coins", 1000);
    Prefs::SetString("gamemode", "storymode");
    Prefs::SetInt("GDPRSET", 1);
    Prefs::SetInt("settings/musicVolume", 40);
    Prefs::SetString("settings/keys/left", "A,,,");
  });
  const std::string settingsOnly =
      "settings/keys/left = \"A,,,\"\n"
      "settings/musicVolume = 40\n";
  std::ostringstream refused;
  EXPECT_EQ(ProgressResetCommand(dataDir_, false, refused), 2);
  EXPECT_NE(refused.str().find("--yes"), std::string::npos) << refused.str();
  EXPECT_EQ(Show(), "GDPRSET = 1\ncoins = 1000\ngamemode = \"storymode\"\n" + settingsOnly);

  std::ostringstream done;
  EXPECT_EQ(ProgressResetCommand(dataDir_, true, done), 0);
  EXPECT_NE(done.str().find("erased"), std::string::npos) << done.str();
  EXPECT_NE(done.str().find("settings and key bindings kept"), std::string::npos) << done.str();
  EXPECT_EQ(Show(), settingsOnly);
}

// The confirmation is given here, so it is not the refusal that keeps the directory from
// appearing. Having nothing to erase counts as success.
TEST_F(ProgressCommandsTest, ResetWithoutAStoreCreatesNothing) {
  std::ostringstream out;
  EXPECT_EQ(ProgressResetCommand(dataDir_, true, out), 0);
  EXPECT_FALSE(fs::exists(dataDir_));
}

}  // namespace
}  // namespace arrowsong
