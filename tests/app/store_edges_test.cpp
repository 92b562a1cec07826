// The save store at its edges, through the real binary: a read-only store or data directory still
// shows (and reset says it cannot write), showing never changes a file, a file-size limit ends in
// a reported write error rather than a silent death, and a read-only directory is named as such.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <fstream>

#include "../support/process.hpp"
#include "platform/data/prefs.hpp"

namespace arrowsong::testing {
namespace {

namespace fs = std::filesystem;

// Runs the real game against a store it cannot write, cannot read as a store, or cannot grow, and
// checks that it reports this and leaves the saved data as it was. SetUp saves two values through
// Prefs and closes the store before any child process opens it. Children work on the data
// subdirectory while their output goes to out.txt one level up, so it can still be captured when
// data is read-only. Tests change permissions along the way, so TearDown gives the owner access
// again before deleting.
class StoreEdgesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id separates simultaneous runs and the test name separates the tests within one
    // run.
    dir = fs::temp_directory_path() /
          ("arrowsong_store_" + std::to_string(::getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir / "data");
    fs::permissions(dir, fs::perms::all);  // the other user writes its output here
    Prefs::OpenFile(Prefs::StoreFileIn(dir / "data"));
    Prefs::SetInt("coins", 1000);
    Prefs::SetString("gamemode", "freeplay");
    Prefs::Close();
  }
  void TearDown() override {
    std::error_code ec;
    // A test that stops early can leave data read-only, and an ordinary user cannot delete entries
    // from a directory without write permission on it.
    fs::permissions(dir / "data", fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(dir, ec);
  }
  // Sorted because directory iteration has no fixed order; without this, two listings of the same
  // files could compare unequal.
  std::vector<std::string> Files() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir / "data"))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  fs::path dir;
};

TEST_F(StoreEdgesTest, AReadOnlyStoreShowsAndResetSaysItCannotWrite) {
  const fs::path data = dir / "data", file = Prefs::StoreFileIn(data);
  struct Case {
    const char* name;
    fs::perms fileMode, dirMode;
  };
  // These are modes 0444 and 0555. The directory needs its execute bits because without them the
  // file inside could not be reached by name, not even for reading.
  const fs::perms ro = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
  const fs::perms rx = ro | fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
  // The first case locks only the file and leaves its directory writable; the second locks both.
  for (const Case& c :
       {Case{"read-only file", ro, fs::perms::all}, Case{"read-only directory", ro, rx}}) {
    SCOPED_TRACE(c.name);
    fs::permissions(file, c.fileMode);
    fs::permissions(data, c.dirMode);
    std::string printed;
    // Permission bits do not hold back root, so each run here is given DropRootInChild; a child
    // still running as root could write despite the modes.
    EXPECT_EQ(RunGame({"progress", "show", "--data-dir", data.string()}, dir / "out.txt", &printed,
                      DropRootInChild),
              0)
        << printed;
    EXPECT_EQ(printed, "coins = 1000\ngamemode = \"freeplay\"\n");
    // The same store that show could print with exit 0 makes reset exit 1, since only reset has to
    // write.
    EXPECT_EQ(RunGame({"progress", "reset", "--yes", "--data-dir", data.string()}, dir / "out.txt",
                      &printed, DropRootInChild),
              1);
    EXPECT_NE(printed.find("cannot be written"), std::string::npos) << printed;
    // The game itself says what is wrong, not which statement failed.
    EXPECT_EQ(RunGame({"--headless", "--frames", "1", "--data-dir", data.string()}, dir / "out.txt",
                      &printed, DropRootInChild),
              0);
    EXPECT_NE(printed.find("read-only"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("quick_check"), std::string::npos) << printed;
    // Makes both writable again so that the next case starts from the same modes as the first, and
    // so that the store can be opened normally after the loop.
    fs::permissions(data, fs::perms::all);
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
  }
  Prefs::OpenFile(file);
  EXPECT_EQ(Prefs::GetInt("coins"), 1000) << "nothing was reset";
  Prefs::Close();
}

TEST_F(StoreEdgesTest, ShowingAGarbageStoreChangesNoFile) {
  const fs::path file = Prefs::StoreFileIn(dir / "data");
  // Clears SQLite's side files first, so the garbage stands alone and no leftover log can take
  // part when it is opened.
  for (const char* suffix : {"-wal", "-shm"}) fs::remove(file.string() + suffix);
  const std::string garbage(5000, 'g');
  std::ofstream(file, std::ios::binary | std::ios::trunc) << garbage;
  // The listing is taken once the garbage is in place. Afterwards both the names and the 5000
  // bytes are compared, which catches a new side file as well as a rewritten store.
  const std::vector<std::string> before = Files();
  std::string printed;
  EXPECT_EQ(RunGame({"progress", "show", "--data-dir", (dir / "data").string()}, dir / "out.txt",
                    &printed),
            1);
  EXPECT_NE(printed.find("cannot open"), std::string::npos) << printed;
  EXPECT_EQ(Files(), before);
  std::ifstream in(file, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), garbage);
}

TEST_F(StoreEdgesTest, AFileSizeLimitEndsInAReportedWriteError) {
  // Handed to RunGame instead of being called here: it lowers the hard limit too, which an
  // unprivileged process cannot raise again, and the test's own files would then be bound by it.
  const auto limit = [] {
    rlimit r{8 * 1024, 8 * 1024};  // ulimit -f 8
    setrlimit(RLIMIT_FSIZE, &r);
  };
  std::string printed;
  // The value is 64 KiB, eight times the 8 KiB limit, so it cannot fit in a store file.
  const int code = RunGame({"--headless", "--frames", "1", "--data-dir", (dir / "data").string(),
                            "--set", "note=" + std::string(64 * 1024, 'n')},
                           dir / "out.txt", &printed, limit);
  // Writing past the limit raises SIGXFSZ, which kills a process by default. The write call
  // returns an error that can be reported only if the signal is ignored or handled. A death by
  // signal would show here as 128 plus its number.
  EXPECT_NE(code, 128 + SIGXFSZ) << "killed by the file-size signal";
  EXPECT_EQ(code, 0) << printed;
  EXPECT_NE(printed.find("progress store"), std::string::npos) << printed;
  EXPECT_NE(printed.find("kept in memory"), std::string::npos) << printed;
}

}  // namespace
}  // namespace arrowsong::testing
