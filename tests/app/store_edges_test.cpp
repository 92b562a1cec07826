// The save store at its edges, through the real binary: a read-only store or data directory still
// shows (and reset says it cannot write), showing never changes a file, a file-size limit ends in
// a reported write error rather than a silent death, and a read-only directory is named as such.

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>

#include <cstring>
#include <fstream>
#include <iostream>

#include <nlohmann/json.hpp>

#include "../support/process.hpp"
#include "../support/test_folder.hpp"
#include "app/store_notice.hpp"
#include "content/progress_store.hpp"
#include "platform/data/prefs.hpp"

namespace arrowsong::testing {
namespace {

namespace fs = std::filesystem;

class StoreEdgesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = testing::FreshTestFolder("arrowsong_store");
    fs::create_directories(dir / "data");
    fs::permissions(dir, fs::perms::all);  // the other user writes its output here
    Prefs::OpenFile(Prefs::StoreFileIn(dir / "data"));
    Prefs::SetInt("coins", 1000);
    Prefs::SetString("gamemode", "freeplay");
    Prefs::Close();
  }
  void TearDown() override {
    std::error_code ec;
    fs::permissions(dir / "data", fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(dir, ec);
  }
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
  if (std::string why = WhyNobodyCannotRunTheGame(dir); !why.empty())
    GTEST_SKIP() << "a read-only store needs a user other than root: " << why;
  const fs::path data = dir / "data", file = Prefs::StoreFileIn(data);
  struct Case {
    const char* name;
    fs::perms fileMode, dirMode;
  };
  const fs::perms ro = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
  const fs::perms rx = ro | fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
  for (const Case& c :
       {Case{"read-only file", ro, fs::perms::all}, Case{"read-only directory", ro, rx}}) {
    SCOPED_TRACE(c.name);
    fs::permissions(file, c.fileMode);
    fs::permissions(data, c.dirMode);
    std::string printed;
    EXPECT_EQ(RunGame({"progress", "show", "--data-dir", data.string()}, dir / "out.txt", &printed,
                      DropRootInChild),
              0)
        << printed;
    EXPECT_EQ(printed, "coins = 1000\ngamemode = \"freeplay\"\n");
    EXPECT_EQ(RunGame({"settings", "show", "--data-dir", data.string()}, dir / "out.txt", &printed,
                      DropRootInChild),
              0)
        << printed;
    EXPECT_NE(printed.find("music-volume = 100"), std::string::npos) << printed;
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
    // A change the disk cannot take is never said to be stored.
    EXPECT_EQ(RunGame({"settings", "set", "music-volume", "7", "--data-dir", data.string()},
                      dir / "out.txt", &printed, DropRootInChild),
              1);
    EXPECT_EQ(printed.find("music-volume = 7"), std::string::npos) << printed;
    fs::permissions(data, fs::perms::all);
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
  }
  Prefs::OpenFile(file);
  EXPECT_EQ(Prefs::GetInt("coins"), 1000) << "nothing was reset";
  Prefs::Close();
}

// The commands that only read leave a damaged store, and a directory without one, as they are.
TEST_F(StoreEdgesTest, ReadOnlyCommandsChangeNoFile) {
  const fs::path file = Prefs::StoreFileIn(dir / "data");
  for (const char* suffix : {"-wal", "-shm"}) fs::remove(file.string() + suffix);
  const std::string garbage(5000, 'g');
  std::ofstream(file, std::ios::binary | std::ios::trunc) << garbage;
  const std::vector<std::string> before = Files();
  struct Case {
    std::vector<std::string> args;
    int code;
  };
  const std::string data = (dir / "data").string();
  for (const Case& c : {Case{{"progress", "show", "--data-dir", data}, 1},
                        Case{{"settings", "show", "--data-dir", data}, 1},
                        Case{{"songs", "list", "--data-dir", data}, 0},
                        Case{{"songs", "check", "--data-dir", data}, 0},
                        Case{{"songs", "path", "--data-dir", data}, 0}}) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    std::string printed;
    EXPECT_EQ(RunGame(c.args, dir / "out.txt", &printed), c.code) << printed;
    if (c.code == 1) {
      EXPECT_NE(printed.find("cannot open"), std::string::npos) << printed;
    }
    EXPECT_EQ(Files(), before);
    std::ifstream in(file, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), garbage);
  }
  const fs::path none = dir / "none";
  for (const char* command : {"progress", "settings", "songs"}) {
    std::string printed;
    EXPECT_EQ(RunGame({command, command == std::string("songs") ? "list" : "show", "--data-dir",
                       none.string()},
                      dir / "out.txt", &printed),
              0)
        << printed;
    EXPECT_FALSE(fs::exists(Prefs::StoreFileIn(none))) << command;
  }
}

TEST_F(StoreEdgesTest, AnEmptyDataDirIsRefused) {
  for (std::vector<std::string> args :
       {std::vector<std::string>{"--headless", "--frames", "1", "--data-dir", ""},
        {"progress", "show", "--data-dir", ""},
        {"progress", "reset", "--yes", "--data-dir", ""},
        {"settings", "set", "music-volume", "7", "--data-dir", ""},
        {"songs", "list", "--data-dir", ""}}) {
    SCOPED_TRACE(args[0] + " " + args[1]);
    std::string printed;
    EXPECT_EQ(RunGame(args, dir / "out.txt", &printed), 2) << printed;
    EXPECT_NE(printed.find("the data directory must not be empty"), std::string::npos) << printed;
  }
}

TEST_F(StoreEdgesTest, AFileSizeLimitEndsInAReportedWriteError) {
  const auto limit = [] {
    rlimit r{8 * 1024, 8 * 1024};  // ulimit -f 8
    setrlimit(RLIMIT_FSIZE, &r);
  };
  std::string printed;
  const int code = RunGame({"--headless", "--frames", "1", "--data-dir", (dir / "data").string(),
                            "--set", "note=" + std::string(64 * 1024, 'n')},
                           dir / "out.txt", &printed, limit);
  EXPECT_NE(code, 128 + SIGXFSZ) << "killed by the file-size signal";
  EXPECT_EQ(code, 1) << printed;  // the --set value never reached the disk
  EXPECT_NE(printed.find("progress store"), std::string::npos) << printed;
  EXPECT_NE(printed.find("kept in memory"), std::string::npos) << printed;
  EXPECT_NE(printed.find("the progress of this run was not saved"), std::string::npos) << printed;
}

// Writes `text` to `file`, creating it; false when the file system refused (it is full).
bool WriteAll(const fs::path& file, const std::string& text) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  if (fd < 0) return false;
  const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  return ok;
}

// In this process: a mount namespace of its own (as root, or as a user inside a user namespace of
// its own) with a small tmpfs at `where`, seen by nothing outside. Empty, or why not.
std::string MountSmallTmpfs(const fs::path& where) {
  const uid_t uid = ::geteuid();
  const gid_t gid = ::getegid();
  if (uid != 0) {
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
      return std::string("no user namespace: ") + std::strerror(errno);
    WriteAll("/proc/self/setgroups", "deny");
    if (!WriteAll("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !WriteAll("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
      return "cannot map the user into its namespace";
  } else if (::unshare(CLONE_NEWNS) != 0) {
    return std::string("no mount namespace: ") + std::strerror(errno);
  }
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    return std::string("cannot make the mounts private: ") + std::strerror(errno);
  if (::mount("tmpfs", where.c_str(), "tmpfs", 0, "size=512k") != 0)
    return std::string("cannot mount a tmpfs: ") + std::strerror(errno);
  return "";
}

// What the game does on a store whose disk is full: a setting changed, a song won, and what the
// store holds afterwards. Run with the store on a full disk (`fill` fills it once the store is
// open and its files are made, as a disk fills during play) or, where no small disk can be
// mounted, under a file-size limit in every game process (`inGame`).
nlohmann::json PlayOnAFullDisk(const fs::path& data, const fs::path& out,
                               const std::function<void()>& fill,
                               const std::function<void()>& inGame) {
  nlohmann::json seen;
  std::string printed;
  seen["setup"] = RunGame({"--headless", "--frames", "1", "--data-dir", data.string(), "--set",
                           "coins=500", "--set", "settings/musicVolume=40"},
                          out / "out.txt", &printed);
  // Held open meanwhile, as a second copy would, so the store's own files stay made.
  Prefs::OpenFile(Prefs::StoreFileIn(data));
  Prefs::GetInt(keys::kCoins);
  if (fill) fill();
  seen["set"]["code"] =
      RunGame({"settings", "set", "music-volume", "7", "--data-dir", data.string()},
              out / "out.txt", &printed, inGame);
  seen["set"]["printed"] = printed;
  // Under a file-size limit the report could not be written either; the song lasts 70 s.
  const fs::path report = out / "report.json";
  std::vector<std::string> song = {
      "--headless",         "--data-dir", data.string(), "--start-scene",
      "Prototype_Protrait", "--autoplay", "--seconds",   "75"};
  if (!inGame) song.insert(song.end(), {"--report", report.string()});
  seen["song"]["code"] = RunGame(song, out / "out.txt", &printed, inGame);
  seen["song"]["printed"] = printed;
  if (!inGame) {
    std::ifstream in(report);
    seen["song"]["report"] = nlohmann::json::parse(in, nullptr, false);
  }
  Prefs::Close();
  std::string why;
  if (auto entries = Prefs::ReadFileEntries(Prefs::StoreFileIn(data), why))
    for (const PrefEntry& e : *entries)
      if (const int* v = std::get_if<int>(&e.value)) seen["stored"][e.key] = *v;
  return seen;
}

TEST_F(StoreEdgesTest, AFullDiskIsNeverReportedAsStored) {
  const fs::path disk = dir / "disk", data = disk / "data";
  fs::create_directories(disk);
  const fs::path seenFile = dir / "seen.json";
  // The tmpfs lives in a forked child's own mount namespace; it says what it saw in a file.
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    nlohmann::json seen;
    if (std::string why = MountSmallTmpfs(disk); !why.empty()) {
      seen["noTmpfs"] = why;
    } else {
      seen = PlayOnAFullDisk(
          data, dir,
          [&] {
            for (int n = 0; WriteAll(disk / "filler", std::string(4096, 'f')) && n < 1024; ++n) {}
          },
          nullptr);
    }
    std::ofstream(seenFile) << seen.dump();
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  std::ifstream in(seenFile);
  nlohmann::json seen = nlohmann::json::parse(in, nullptr, false);
  ASSERT_TRUE(seen.is_object()) << "the child said nothing";
  if (seen.contains("noTmpfs")) {
    // A file-size limit is the disk then: the store's files cannot grow at all.
    const std::string why = seen["noTmpfs"];
    std::cout << "no small tmpfs here (" << why
              << "); a file-size limit stands in for the full disk\n";
    fs::create_directories(data);
    seen = PlayOnAFullDisk(data, dir, nullptr, [] {
      rlimit r{1024, 1024};
      setrlimit(RLIMIT_FSIZE, &r);
    });
    seen["noTmpfs"] = why;
  }
  ASSERT_EQ(seen["setup"], 0);
  const std::string set = seen["set"]["printed"];
  EXPECT_EQ(seen["set"]["code"], 1) << set;
  EXPECT_EQ(set.find("music-volume = 7"), std::string::npos) << set;
  EXPECT_NE(set.find("not stored"), std::string::npos) << set;

  const std::string song = seen["song"]["printed"];
  EXPECT_EQ(seen["song"]["code"], 1) << song;
  EXPECT_NE(song.find("the progress of this run was not saved"), std::string::npos) << song;
  // Said to the player once, when the write failed.
  const std::string notice = std::string("On screen: ") + kStoreNoticeText;
  const size_t first = song.find(notice);
  EXPECT_NE(first, std::string::npos) << song;
  EXPECT_EQ(song.find(notice, first + 1), std::string::npos) << song;
  if (!seen.contains("noTmpfs")) {
    nlohmann::json report = seen["song"]["report"];  // a missing key reads null
    ASSERT_TRUE(report.is_object()) << song;
    EXPECT_EQ(report["storeWritable"], false);
    EXPECT_EQ(report["songs"][0]["result"], "win");
  }
  // Nothing changed on the disk: the coins the win paid are not there.
  EXPECT_EQ(seen["stored"]["coins"], 500) << seen["stored"].dump();
  EXPECT_EQ(seen["stored"]["settings/musicVolume"], 40) << seen["stored"].dump();
}

}  // namespace
}  // namespace arrowsong::testing
