/*
 * Exercises the Prefs key-value store in memory and on a SQLite file, from plain reads and writes
 * to a killed writer, damaged files and missing permissions. Prefs and the Debug log are shared by
 * the whole process, so the fixture resets that state around each test and closes the store before
 * its temporary directory goes. Many tests close and reopen the store, which proves that a value
 * came from the file and not from memory. The log is checked as closely as the values, so tests
 * clear its records just before the call whose messages they count.
 */
#include "platform/data/prefs.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>

#include "../support/harnesses.hpp"
#include "platform/core/log.hpp"

namespace arrowsong {
namespace {

namespace fs = std::filesystem;

// Owns a fresh directory for as long as the object lives and deletes it with everything in it.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "arrowsong-prefs-XXXXXX").string();
    // mkdtemp replaces the X's inside the buffer it is given, so pattern holds the real name only
    // after this call.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    // A test may have left the directory read-only, and then its entries could not be removed. The
    // overloads taking an error code keep the destructor from throwing.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

std::string ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Replaces what the file held. The stream closes on return, so the bytes are written out before a
// test hands the file to Prefs.
void WriteBytes(const fs::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Looks at the records Debug holds at the moment, whichever call made them.
int CountLog(LogLevel level, std::string_view needle = "") {
  int n = 0;
  for (const LogEntry& e : Debug::Records())
    if (e.level == level && e.text.find(needle) != std::string::npos) ++n;
  return n;
}

// Looks at dir itself and not below it. The order of the result is unspecified, so callers rely on
// the count, or on there being a single match.
std::vector<fs::path> FilesStartingWith(const fs::path& dir, const std::string& prefix) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.path().filename().string().starts_with(prefix)) found.push_back(entry.path());
  return found;
}

class PrefsTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetSharedState(); }
  // Runs before dir_ is destroyed, so the store is closed while its file still exists.
  void TearDown() override {
    Prefs::Close();
    ResetSharedState(false);
  }
  fs::path StoreFile() const { return dir_.path() / Prefs::kStoreFileName; }

  TempDir dir_;
};

// --- Semantics, as one table of steps checked against a model of the store ----------------------

using Value = std::variant<int, std::string>;

// Only one of number and text matters, depending on kind; the helpers below leave the other at its
// default.
struct Step {
  enum Kind { kSetInt, kSetString, kExpectInt, kExpectString } kind;
  std::string key;
  int number = 0;
  std::string text;
};

Step SetI(std::string key, int v) { return {Step::kSetInt, std::move(key), v, {}}; }
Step SetS(std::string key, std::string v) {
  return {Step::kSetString, std::move(key), 0, std::move(v)};
}
Step ExpI(std::string key, int v) { return {Step::kExpectInt, std::move(key), v, {}}; }
Step ExpS(std::string key, std::string v) {
  return {Step::kExpectString, std::move(key), 0, std::move(v)};
}

// The explicit length keeps the bytes after the NUL: 3 + 1 + 3 = 7. Built from the literal alone,
// the string would end at "nul", which the table checks as a key of its own.
const std::string kNulKey("nul\0key", 7);
const std::string kNulValue("before\0after", 12);
const std::string kLongValue(1 << 20, 'x');

// The steps share one store and their order matters. For instance, coins is set to 900 early on
// and read again after the keys that look like SQL and patterns, to show that those left it alone.
const std::vector<Step>& SemanticsTable() {
  static const std::vector<Step> steps = {
      // Absent keys.
      ExpI("coins", 0),
      ExpS("gamemode", ""),
      ExpS("coins", ""),
      ExpI("gamemode", 0),
      // Overwrite.
      SetI("coins", 1000),
      ExpI("coins", 1000),
      SetI("coins", 900),
      ExpI("coins", 900),
      SetS("gamemode", "storymode"),
      SetS("gamemode", "freeplay"),
      ExpS("gamemode", "freeplay"),
      // Each key holds one value: the other type reads as absent, and a write replaces the type.
      ExpS("coins", ""),
      ExpI("gamemode", 0),
      SetS("t", "text"),
      SetI("t", 7),
      ExpI("t", 7),
      ExpS("t", ""),
      SetS("t", "back"),
      ExpS("t", "back"),
      ExpI("t", 0),
      // Values are never converted.
      SetS("digits", "42"),
      ExpI("digits", 0),
      ExpS("digits", "42"),
      SetI("zero", 0),
      ExpS("zero", ""),
      SetS("empty", ""),
      ExpS("empty", ""),
      ExpI("empty", 0),
      // Keys are case-sensitive and exact.
      SetI("Week", 3),
      SetI("week", 9),
      ExpI("Week", 3),
      ExpI("week", 9),
      ExpI("WEEK", 0),
      ExpI("coins ", 0),
      ExpI(" coins", 0),
      // 32-bit extremes.
      SetI("min", INT_MIN),
      SetI("max", INT_MAX),
      SetI("neg", -1),
      ExpI("min", INT_MIN),
      ExpI("max", INT_MAX),
      ExpI("neg", -1),
      // Keys and values are data, never SQL or patterns.
      SetI("x'); DROP TABLE prefs; --", 5),
      ExpI("x'); DROP TABLE prefs; --", 5),
      SetS("q\"uote'", "'; DELETE FROM prefs; --"),
      ExpS("q\"uote'", "'; DELETE FROM prefs; --"),
      SetI("a_b", 1),
      SetI("a%b", 2),
      ExpI("aXb", 0),
      ExpI("a_b", 1),
      ExpI("a%b", 2),
      SetI("?1", 11),
      ExpI("?1", 11),
      ExpI("?2", 0),
      ExpI("coins", 900),
      // Unicode, an empty key, embedded NUL bytes and a large value round-trip unchanged.
      SetS("wéek🎵", "☃ \"snow\" \\ 'man'\n"),
      ExpS("wéek🎵", "☃ \"snow\" \\ 'man'\n"),
      ExpS("week🎵", ""),
      SetS("", "empty key"),
      ExpS("", "empty key"),
      SetS(kNulKey, kNulValue),
      ExpS(kNulKey, kNulValue),
      ExpS("nul", ""),
      SetS("long", kLongValue),
      ExpS("long", kLongValue),
  };
  return steps;
}

// Applies the table, checking every read, and returns the model of what the store now holds.
std::map<std::string, Value> ApplySemanticsTable() {
  std::map<std::string, Value> model;
  int index = 0;
  for (const Step& step : SemanticsTable()) {
    SCOPED_TRACE("step " + std::to_string(index++) + ", key \"" + step.key + "\"");
    switch (step.kind) {
      case Step::kSetInt:
        Prefs::SetInt(step.key, step.number);
        // Assigning to the variant replaces both value and type, which is the rule the store must
        // follow: after "text" and then 7, the key t holds only an int.
        model[step.key] = step.number;
        break;
      case Step::kSetString:
        Prefs::SetString(step.key, step.text);
        model[step.key] = step.text;
        break;
      // EXPECT and not ASSERT, because ASSERT returns without a value and this function must
      // return the model.
      case Step::kExpectInt: EXPECT_EQ(Prefs::GetInt(step.key), step.number); break;
      case Step::kExpectString: EXPECT_EQ(Prefs::GetString(step.key), step.text); break;
    }
  }
  return model;
}

// std::map iterates in byte order of the keys, the order in which All() must list them; "Week"
// comes before "week".
std::vector<PrefEntry> Entries(const std::map<std::string, Value>& model) {
  std::vector<PrefEntry> entries;
  for (const auto& [key, value] : model) entries.push_back({key, value});
  return entries;
}

// The parameter is true for a store on a file. With false, the test opens nothing itself and uses
// the store it finds after SetUp.
class PrefsSemanticsTest : public PrefsTest, public ::testing::WithParamInterface<bool> {};

TEST_P(PrefsSemanticsTest, ReadsAndWritesFollowTheTable) {
  const bool onFile = GetParam();
  if (onFile) {
    Prefs::OpenFile(StoreFile());
    ASSERT_TRUE(Prefs::IsPersistent());
  }
  std::map<std::string, Value> model = ApplySemanticsTable();
  // All() lists exactly the model, in key order, with each value's type.
  EXPECT_EQ(Prefs::All(), Entries(model));
  // The second pass reads the values back after a close, so types, extremes and NUL bytes must
  // have survived in the file.
  if (onFile) {
    Prefs::Close();
    Prefs::OpenFile(StoreFile());
    EXPECT_EQ(Prefs::All(), Entries(model));
    EXPECT_EQ(Prefs::GetInt("min"), INT_MIN);
    EXPECT_EQ(Prefs::GetString(kNulKey), kNulValue);
  }
  EXPECT_EQ(Debug::ErrorCount(), 0);
  EXPECT_EQ(CountLog(LogLevel::Warning), 0);
}

INSTANTIATE_TEST_SUITE_P(MemoryAndFile, PrefsSemanticsTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "File" : "Memory"; });

TEST_F(PrefsTest, ClearEmptiesTheStoreWhichStaysUsable) {
  Prefs::OpenFile(StoreFile());
  Prefs::SetInt("coins", 5);
  Prefs::SetString("gamemode", "freeplay");
  Prefs::Clear();
  EXPECT_TRUE(Prefs::All().empty());
  EXPECT_EQ(Prefs::GetInt("coins"), 0);
  Prefs::SetInt("coins", 6);
  Prefs::Close();
  Prefs::OpenFile(StoreFile());
  // Only the value written after Clear is left, so the clearing reached the file as well as the
  // open store.
  EXPECT_EQ(Prefs::All(), (std::vector<PrefEntry>{{"coins", 6}}));
}

TEST_F(PrefsTest, OpenMemoryStartsEmptyAndOpenFileCreatesDirectories) {
  Prefs::SetInt("coins", 5);
  Prefs::OpenMemory();
  EXPECT_EQ(Prefs::GetInt("coins"), 0);
  EXPECT_FALSE(Prefs::IsPersistent());
  EXPECT_TRUE(Prefs::CurrentFile().empty());

  // Neither a nor b exists yet, so OpenFile has to create both levels.
  fs::path nested = dir_.path() / "a" / "b" / Prefs::kStoreFileName;
  Prefs::OpenFile(nested);
  EXPECT_TRUE(Prefs::IsPersistent());
  EXPECT_EQ(Prefs::CurrentFile(), nested);
  Prefs::SetInt("coins", 7);
  // Checked while the store is still open: the file must not first appear on Close.
  EXPECT_TRUE(fs::is_regular_file(nested));
}

TEST_F(PrefsTest, UseWithoutAnOpenStoreWorksInMemoryAndWarnsOnlyOnce) {
  // Leaves no store open, so the next read has to start one in memory by itself.
  Prefs::Close();
  EXPECT_EQ(Prefs::GetInt("coins"), 0);
  // Once per process: an earlier test in this process may already have had the warning.
  const int warnings = CountLog(LogLevel::Warning, "before one was opened");
  EXPECT_LE(warnings, 1);
  Prefs::SetInt("coins", 3);
  EXPECT_EQ(Prefs::GetInt("coins"), 3);
  Prefs::Close();
  EXPECT_EQ(Prefs::GetString("gamemode"), "");
  // Compared with the earlier count and not with 1, since the warning may have come before this
  // test. Closing and using the store a second time must add none.
  EXPECT_EQ(CountLog(LogLevel::Warning, "before one was opened"), warnings);
  EXPECT_EQ(Debug::ErrorCount(), 0);
}

// --- Data directory ------------------------------------------------------------------------------

class EnvGuard {
 public:
  // Keeps the pointer and not a copy, so name must outlive the guard; the callers pass literals.
  // The old value is copied, because a later setenv may overwrite what getenv returned.
  explicit EnvGuard(const char* name) : name_(name) {
    if (const char* v = std::getenv(name)) saved_ = v;
  }
  ~EnvGuard() {
    if (saved_)
      setenv(name_, saved_->c_str(), 1);
    else
      unsetenv(name_);
  }
  // A null value removes the variable, which is a different case from setting it to an empty one.
  void Set(const char* value) {
    if (value)
      setenv(name_, value, 1);
    else
      unsetenv(name_);
  }

 private:
  const char* name_;
  // Empty when the variable was not set, so that the destructor removes it again.
  std::optional<std::string> saved_;
};

TEST(PrefsDataDirTest, FollowsXdgDataHomeElseHome) {
  EnvGuard xdg("XDG_DATA_HOME");
  EnvGuard home("HOME");
  home.Set("/home/player");
  struct Case {
    const char* xdg;
    fs::path expected;
  };
  const Case cases[] = {
      {"/data/xdg", "/data/xdg/arrowsong"},
      {nullptr, "/home/player/.local/share/arrowsong"},
      {"", "/home/player/.local/share/arrowsong"},
      {"relative/dir", "/home/player/.local/share/arrowsong"},  // XDG says to ignore relative paths
  };
  for (const Case& c : cases) {
    xdg.Set(c.xdg);
    // Streaming a null char pointer is undefined, so the unset case gets a label of its own.
    EXPECT_EQ(Prefs::DefaultDataDir(), c.expected) << (c.xdg ? c.xdg : "(unset)");
  }
  EXPECT_EQ(Prefs::StoreFileIn("/data/xdg/arrowsong"), "/data/xdg/arrowsong/progress.db");
}

// --- Crash safety --------------------------------------------------------------------------------

// A child writes a counter (then a label naming it) in a loop and reports each value through a pipe
// once SetInt and SetString have returned; it is killed mid-way. The reopened store must hold the
// last reported value, or the one after it when that commit landed before the kill but its report
// did not.
TEST_F(PrefsTest, KilledWriterLeavesTheLastCommittedValue) {
  // Closed before the fork, because a SQLite connection must not be carried into a child process.
  Prefs::Close();
  int last = 0;
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(fds[0]);
      Prefs::OpenFile(StoreFile());
      // _exit skips destructors and the test framework's own shutdown, so the child does not
      // delete the parent's temporary directory. The codes 3 and 4 show up in the assertion on the
      // status.
      if (!Prefs::IsPersistent()) _exit(3);
      // Goes on from the stored counter, so the values keep rising by one across the rounds. The
      // first round starts at 1.
      for (int i = Prefs::GetInt("counter") + 1;; ++i) {
        Prefs::SetInt("counter", i);
        Prefs::SetString("label", "n" + std::to_string(i));
        // A write this small to a pipe is atomic, so the kill cannot leave half a number for the
        // parent to read.
        if (write(fds[1], &i, sizeof i) != static_cast<ssize_t>(sizeof i)) _exit(4);
      }
    }
    // While the parent held a write end of its own, the reading after the kill would never see the
    // end of the pipe and would hang.
    close(fds[1]);
    // The kill comes after 20, 55, 90 and 125 reports, so it hits stores of different ages.
    const int reportsBeforeKill = 20 + 35 * round;
    int value = 0;
    int reports = 0;
    while (reports < reportsBeforeKill && read(fds[0], &value, sizeof value) == sizeof value) {
      EXPECT_EQ(value, last + 1);
      last = value;
      ++reports;
    }
    // SIGKILL cannot be caught, so the child gets no chance to close the store. Reports already in
    // the pipe are still read afterwards, since last must be the newest one sent.
    kill(pid, SIGKILL);
    while (read(fds[0], &value, sizeof value) == sizeof value) last = value;
    close(fds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // False if the child ended by itself, in which case there was no crash to recover from.
    ASSERT_TRUE(WIFSIGNALED(status)) << "child exited with " << WEXITSTATUS(status);
    ASSERT_EQ(reports, reportsBeforeKill);

    Debug::ClearRecords();
    Prefs::OpenFile(StoreFile());
    EXPECT_TRUE(Prefs::IsPersistent());
    // Recovering from the kill must be silent, with neither a warning nor a file moved aside.
    EXPECT_EQ(Debug::Records().size(), 0u) << Debug::Records().front().text;
    int counter = Prefs::GetInt("counter");
    // If 20 was the last report, 21 is also right: SetInt may have returned just before the kill.
    EXPECT_TRUE(counter == last || counter == last + 1) << counter << " after report " << last;
    std::string label = Prefs::GetString("label");
    // The label is written after the counter, so it may lag by one, as n20 beside a counter of 21.
    // It must never be ahead.
    EXPECT_TRUE(label == "n" + std::to_string(counter) ||
                label == "n" + std::to_string(counter - 1))
        << label << " with counter " << counter;
    // Takes the stored value, not the reported one, because the next child starts from it and its
    // first report must be last + 1.
    last = counter;
    Prefs::Close();
  }
}

// --- Files that are not a store ------------------------------------------------------------------

// A real store's bytes, written by Prefs and closed (so its WAL is folded into the file).
std::string StoreBytes(const fs::path& dir, int keyCount) {
  fs::path file = dir / "source.db";
  // This replaces whatever store is open, and none is open on return, so callers open their own
  // file afterwards.
  Prefs::OpenFile(file);
  // With 600 keys the values alone take 120,000 bytes, which puts the middle of the file well past
  // the header and schema.
  for (int i = 0; i < keyCount; ++i)
    Prefs::SetString("key" + std::to_string(i), std::string(200, static_cast<char>('a' + i % 26)));
  Prefs::SetInt("coins", 1234);
  Prefs::Close();
  // A leftover WAL could hold changes that the copied bytes would lack.
  if (fs::exists(file.string() + "-wal")) throw std::runtime_error("WAL left after close");
  std::string bytes = ReadBytes(file);
  fs::remove(file);
  return bytes;
}

// Overwrites a big-endian 32-bit field of the SQLite file header.
std::string PatchHeader(std::string bytes, size_t offset, uint32_t value) {
  // The highest byte goes first: 0x12345678 at offset 68 puts 0x12 at 68 and 0x78 at 71.
  for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<char>(value >> (24 - 8 * i));
  return bytes;
}

// Both fields are four bytes long at fixed places in the SQLite header, here bytes 60 to 63 and
// below bytes 68 to 71.
constexpr size_t kUserVersionOffset = 60;
constexpr size_t kApplicationIdOffset = 68;

struct BadFileCase {
  const char* name;
  // A function and not a string, so the bytes are made inside the running test, where a store can
  // be opened and scratch exists.
  std::function<std::string(const fs::path& scratch)> bytes;
};

// GoogleTest finds this by argument lookup and prints the case's name in place of the raw bytes of
// the struct.
void PrintTo(const BadFileCase& c, std::ostream* os) { *os << c.name; }

class PrefsBadFileTest : public PrefsTest, public ::testing::WithParamInterface<BadFileCase> {};

TEST_P(PrefsBadFileTest, IsMovedAsideWithOneWarningAndAFreshStoreStarts) {
  // A separate directory, so that making the bytes leaves nothing beside the store under test.
  TempDir scratch;
  const std::string original = GetParam().bytes(scratch.path());
  WriteBytes(StoreFile(), original);
  Debug::ClearRecords();

  Prefs::OpenFile(StoreFile());

  // The count covers all levels, so the one warning must be the only message.
  EXPECT_EQ(Debug::Records().size(), 1u);
  EXPECT_EQ(CountLog(LogLevel::Warning, "moved aside"), 1);
  EXPECT_EQ(Debug::ErrorCount(), 0);
  EXPECT_TRUE(Prefs::IsPersistent());
  EXPECT_TRUE(Prefs::All().empty());
  std::vector<fs::path> aside = FilesStartingWith(dir_.path(), "progress.db.corrupt-");
  ASSERT_EQ(aside.size(), 1u);
  // The old file must be kept byte for byte, so that a player's data could still be recovered from
  // it.
  EXPECT_EQ(ReadBytes(aside[0]), original);
  EXPECT_TRUE(Debug::Contains(aside[0].string()));

  Prefs::SetInt("coins", 1000);
  Prefs::Close();
  Prefs::OpenFile(StoreFile());
  EXPECT_EQ(Prefs::GetInt("coins"), 1000);
  // Still one record: the new store opens again without being taken for damaged.
  EXPECT_EQ(Debug::Records().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PrefsBadFileTest,
    ::testing::Values(
        BadFileCase{"GarbageBytes",
                    [](const fs::path&) {
                      std::string bytes(8192, '\0');
                      // The pattern is the same on every run: byte 0 is 0 and byte 1 is 187. A
                      // SQLite file starts with the letter S, so this cannot pass for one.
                      for (size_t i = 0; i < bytes.size(); ++i)
                        bytes[i] = static_cast<char>((i * 2654435761u) >> 13);
                      return bytes;
                    }},
        BadFileCase{"TextFile", [](const fs::path&) { return std::string("coins=1000\n"); }},
        BadFileCase{"TruncatedInTheMiddle",
                    [](const fs::path& dir) {
                      std::string bytes = StoreBytes(dir, 600);
                      return bytes.substr(0, bytes.size() / 2);
                    }},
        BadFileCase{"DamagedPageInTheMiddle",
                    [](const fs::path& dir) {
                      // The header and the schema are intact; one page of values is not.
                      std::string bytes = StoreBytes(dir, 600);
                      const size_t page = 4096;
                      // Dividing and multiplying by page rounds the middle down to the start of a
                      // page. In a file of 37 pages, half is 18.5 pages, so page 18, counted from
                      // zero, is overwritten whole.
                      for (size_t i = 0; i < page; ++i)
                        bytes.at(bytes.size() / 2 / page * page + i) = static_cast<char>(i * 7);
                      return bytes;
                    }},
        BadFileCase{"TruncatedInTheHeader",
                    [](const fs::path& dir) { return StoreBytes(dir, 1).substr(0, 60); }},
        BadFileCase{"AnotherProgramsDatabase",
                    [](const fs::path& dir) {
                      // A database with tables but neither our application id nor a version.
                      return PatchHeader(PatchHeader(StoreBytes(dir, 3), kApplicationIdOffset, 0),
                                         kUserVersionOffset, 0);
                    }},
        BadFileCase{"ForeignApplicationId",
                    [](const fs::path& dir) {
                      // The schema version stays valid, so the application id alone must be enough
                      // to reject the file.
                      return PatchHeader(StoreBytes(dir, 3), kApplicationIdOffset, 0x12345678);
                    }},
        BadFileCase{"OtherSchemaVersion",
                    [](const fs::path& dir) {
                      // Here the application id is right and only the version differs.
                      return PatchHeader(StoreBytes(dir, 3), kUserVersionOffset, 99);
                    }}),
    [](const auto& info) { return std::string(info.param.name); });

// SQLite treats a file of no bytes as a new database, so there is nothing to keep and nothing to
// warn about.
TEST_F(PrefsTest, EmptyFileIsAFreshStoreNotMovedAside) {
  WriteBytes(StoreFile(), "");
  Prefs::OpenFile(StoreFile());
  EXPECT_TRUE(Prefs::IsPersistent());
  EXPECT_EQ(Debug::Records().size(), 0u);
  Prefs::SetInt("coins", 1);
  Prefs::Close();
  Prefs::OpenFile(StoreFile());
  EXPECT_EQ(Prefs::GetInt("coins"), 1);
  EXPECT_TRUE(FilesStartingWith(dir_.path(), "progress.db.corrupt-").empty());
}

TEST_F(PrefsTest, RepeatedBadFilesAreKeptUnderDistinctNames) {
  for (int i = 0; i < 3; ++i) {
    // Lets go of the store made in the round before, whose file is about to be overwritten.
    Prefs::Close();
    WriteBytes(StoreFile(), "not a store " + std::to_string(i));
    Prefs::OpenFile(StoreFile());
    EXPECT_TRUE(Prefs::IsPersistent());
  }
  // The rounds follow each other so quickly that a name made only from the time in seconds could
  // repeat and overwrite an earlier copy.
  EXPECT_EQ(FilesStartingWith(dir_.path(), "progress.db.corrupt-").size(), 3u);
  EXPECT_EQ(CountLog(LogLevel::Warning, "moved aside"), 3);
}

// --- Stores that cannot be opened ----------------------------------------------------------------

struct UnopenableCase {
  const char* name;
  std::function<fs::path(const fs::path& dir)> prepare;  // returns the store file to open
};

void PrintTo(const UnopenableCase& c, std::ostream* os) { *os << c.name; }

class PrefsUnopenableTest : public PrefsTest,
                            public ::testing::WithParamInterface<UnopenableCase> {};

TEST_P(PrefsUnopenableTest, FallsBackToMemoryWithAnErrorLine) {
  fs::path file = GetParam().prepare(dir_.path());
  Debug::ClearRecords();
  // The path cannot hold a store, yet OpenFile must return normally and leave a usable one in
  // memory.
  Prefs::OpenFile(file);
  EXPECT_FALSE(Prefs::IsPersistent());
  EXPECT_EQ(Debug::ErrorCount(), 1);
  EXPECT_TRUE(Debug::Contains(file.string()));
  EXPECT_EQ(CountLog(LogLevel::Warning), 0);  // nothing was taken for corrupt
  Prefs::SetInt("coins", 42);
  Prefs::SetString("gamemode", "freeplay");
  EXPECT_EQ(Prefs::GetInt("coins"), 42);
  EXPECT_EQ(Prefs::GetString("gamemode"), "freeplay");
  // Later reads and writes must not repeat the error.
  EXPECT_EQ(Debug::ErrorCount(), 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, PrefsUnopenableTest,
                         ::testing::Values(UnopenableCase{"DataDirIsAFile",
                                                          [](const fs::path& dir) {
                                                            // The parent of the store's path is a plain file, so
                                                            // the directory can be neither used nor created.
                                                            WriteBytes(dir / "data", "a file");
                                                            return dir / "data" /
                                                                   Prefs::kStoreFileName;
                                                          }},
                                           UnopenableCase{"StoreIsADirectory",
                                                          [](const fs::path& dir) {
                                                            // Here the directory is fine, but the store's own
                                                            // name is taken by another directory.
                                                            fs::create_directory(
                                                                dir / Prefs::kStoreFileName);
                                                            return dir / Prefs::kStoreFileName;
                                                          }}),
                         [](const auto& info) { return std::string(info.param.name); });

// Permissions: run the tests as a normal user to have these checked.
TEST_F(PrefsTest, ReadOnlyStoreKeepsItsValuesInMemory) {
  if (geteuid() == 0) GTEST_SKIP() << "root ignores file permissions";
  // Execute permission still lets paths inside be looked up; without write permission no file can
  // be created there, including SQLite's side files.
  const fs::perms readOnlyDir = fs::perms::owner_read | fs::perms::owner_exec;
  struct Case {
    const char* name;
    bool dirReadOnly;
  };
  for (const Case& c : {Case{"read-only file", false}, Case{"read-only directory", true}}) {
    SCOPED_TRACE(c.name);
    // Each case gets its own directory, so the permissions of one cannot affect the other.
    TempDir dir;
    fs::path file = dir.path() / Prefs::kStoreFileName;
    Prefs::OpenFile(file);
    Prefs::SetInt("coins", 777);
    Prefs::Close();
    // The file is read-only in both cases; the second locks the directory as well.
    fs::permissions(file, fs::perms::owner_read);
    if (c.dirReadOnly) fs::permissions(dir.path(), readOnlyDir);
    Debug::ClearRecords();

    Prefs::OpenFile(file);
    EXPECT_FALSE(Prefs::IsPersistent());
    EXPECT_EQ(Debug::ErrorCount(), 1);
    // The store is not persistent, but the values already in the file must have been loaded.
    EXPECT_EQ(Prefs::GetInt("coins"), 777);
    Prefs::SetInt("coins", 778);
    EXPECT_EQ(Prefs::GetInt("coins"), 778);
    Prefs::Close();
    EXPECT_TRUE(FilesStartingWith(dir.path(), "progress.db.corrupt-").empty());
    // Permissions are given back so that the file can be opened normally for the last check.
    fs::permissions(dir.path(), fs::perms::owner_all);
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    Prefs::OpenFile(file);
    // The 778 was held only in memory, so the file still has the value from before it was locked.
    EXPECT_EQ(Prefs::GetInt("coins"), 777);
  }
}

}  // namespace
}  // namespace arrowsong
