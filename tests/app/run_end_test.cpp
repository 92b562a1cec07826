// Runs always end: a song that cannot start ends a report run with an error entry and exit 1;
// limits the runner cannot honour are refused; two limits end at the first; an empty script ends
// at once; scripts and reports that are not regular files are refused; signals end runs cleanly.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>

#include <nlohmann/json.hpp>

#include "../support/process.hpp"
#include "app/run.hpp"
#include "platform/media/sdl_backend.hpp"

namespace arrowsong::testing {
namespace {

namespace fs = std::filesystem;

// Tests that damage assets work on a copy of this tree; the window tests pass it to the game
// directly.
const fs::path kFixture = fs::path(ARROWSONG_SOURCE_DIR) / "tests/fixtures/assets";

// Each test gets its own directory, named after the process and the test, so tests running side by
// side do not see each other's reports and stores.
class RunEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() /
          ("arrowsong_runend_" + std::to_string(::getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::permissions(dir, fs::perms::all);  // runs as another user write here too
  }
  void TearDown() override {
    // The owner's rights are put back first because a directory without them cannot be emptied.
    // Errors are ignored so that clean-up cannot throw.
    std::error_code ec;
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(dir, ec);
  }
  // With exceptions off, a missing or broken report parses to a discarded value, which callers
  // catch by asserting is_object() and can then print the game's output.
  nlohmann::json ReadReport(const fs::path& file) {
    std::ifstream in(file);
    return nlohmann::json::parse(in, nullptr, false);
  }
  fs::path dir;
};

// Whatever is at the path goes first, so the bytes land in a new regular file and are not written
// through a link.
void WriteBytes(const fs::path& file, const std::string& bytes) {
  fs::remove_all(file);
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// Sets the size of the WAV file's data chunk, leaving its samples as they are.
void ClaimDataSize(const fs::path& wav, uint32_t size) {
  // Opening for both reading and writing without truncation keeps the samples in place.
  std::fstream f(wav, std::ios::binary | std::ios::in | std::ios::out);
  // The iterators read from the stream's buffer directly and do not set its end-of-file or failure
  // flags, so the seek below still works.
  std::string bytes((std::istreambuf_iterator<char>(f)), {});
  const size_t at = bytes.find("data");
  ASSERT_NE(at, std::string::npos);
  // A chunk is its four-letter name followed by a four-byte size, so the size starts four bytes
  // after the name.
  f.seekp(static_cast<std::streamoff>(at + 4));
  // WAV sizes are little-endian: 0x7ffffff0 is written as f0 ff ff 7f.
  const char le[4] = {static_cast<char>(size), static_cast<char>(size >> 8),
                      static_cast<char>(size >> 16), static_cast<char>(size >> 24)};
  f.write(le, 4);
}

// Each case breaks one thing, in a fresh copy of the fixture or in the settings, then plays it
// headless. All must end the same way: exit code 1 and a report whose single song has the result
// "error" and a message.
TEST_F(RunEndTest, SongThatCannotStartEndsTheReportRunWithAnError) {
  struct Tree {
    const char* name;
    std::vector<std::string> sets;  // on top of the story week 1 (a vocal week)
    // Null where the settings alone make the song impossible, such as a week that does not exist.
    std::function<void(const fs::path& root)> breakIt;
  };
  const std::vector<std::string> story = {"gamemode=storymode", "Week=1", "diff=0"};
  const std::vector<std::string> free = {"gamemode=freeplay", "Week=1"};
  auto holds = [](const fs::path& r) { return r / "Songs/Holds"; };
  auto replaceInst = [&](std::string bytes, const char* ext) {
    // Captures by copy because the returned function runs after replaceInst has returned, when its
    // parameters are gone.
    return [=](const fs::path& r) {
      // The good recording must go, or it would still be there beside a replacement with another
      // extension.
      fs::remove(holds(r) / "Inst.wav");
      WriteBytes(holds(r) / (std::string("Inst") + ext), bytes);
    };
  };
  const std::vector<Tree> trees = {
      {"0-byte ogg", story, replaceInst("", ".ogg")},
      {"4-byte ogg", story, replaceInst("OggS", ".ogg")},
      {"garbage ogg", story, replaceInst("OggS" + std::string(200, '\x7f'), ".ogg")},
      {"garbage wav", story, replaceInst("RIFF\x10\0\0\0WAVEjunkjunk", ".wav")},
      {"wav claiming 2 GB", story,
       [&](const fs::path& r) { ClaimDataSize(holds(r) / "Inst.wav", 0x7ffffff0u); }},
      {"missing instrumental", story,
       [&](const fs::path& r) { fs::remove(holds(r) / "Inst.wav"); }},
      {"missing vocals", story, [&](const fs::path& r) { fs::remove(holds(r) / "Voices.wav"); }},
      {"symlink loop", story,
       [&](const fs::path& r) {
         fs::remove(holds(r) / "Inst.wav");
         // The link points to itself: the name exists in the directory, but following it never
         // reaches a file.
         fs::create_symlink(holds(r) / "Inst.wav", holds(r) / "Inst.wav");
       }},
      {"garbage chart", story,
       [&](const fs::path& r) { WriteBytes(holds(r) / "holds.json", "@@"); }},
      {"sectionless chart", story,
       [&](const fs::path& r) {
         // Valid JSON with a song in it, so it gets past the parser and fails only for its lack of
         // sections.
         WriteBytes(holds(r) / "holds.json", R"({"song": {"song": "X", "bpm": 120, "speed": 1}})");
       }},
      {"directory chart", story,
       [&](const fs::path& r) {
         // The name exists, so a check for existence alone would pass, but there are no bytes to
         // read.
         fs::remove(holds(r) / "holds.json");
         fs::create_directory(holds(r) / "holds.json");
       }},
      {"empty chart", story, [&](const fs::path& r) { WriteBytes(holds(r) / "holds.json", ""); }},
      {"missing week", {"gamemode=storymode", "Week=99"}, nullptr},
      {"negative week", {"gamemode=storymode", "Week=-1"}, nullptr},
      {"empty week", story, [](const fs::path& r) { WriteBytes(r / "Weeks/Week1.json", "{}"); }},
      {"garbage week", story, [](const fs::path& r) { WriteBytes(r / "Weeks/Week1.json", "[1,"); }},
      {"free-play song 999", {"gamemode=freeplay", "freeplaysong=999"}, nullptr},
      {"free-play song -1", {"gamemode=freeplay", "freeplaysong=-1"}, nullptr},
      {"missing catalogue", free,
       [](const fs::path& r) { fs::remove(r / "Freeplay/AllFreePlaySongs.json"); }},
      {"free-play chart missing",
       {"gamemode=freeplay", "freeplaysong=1"},
       [&](const fs::path& r) { fs::remove(holds(r) / "holds.json"); }},
      {"free-play vocals 0 bytes",
       {"gamemode=freeplay", "freeplaysong=1"},
       [&](const fs::path& r) { WriteBytes(holds(r) / "Voices.wav", ""); }},
      {"unreadable chart", story,
       [&](const fs::path& r) { fs::permissions(holds(r) / "holds.json", fs::perms::none); }},
  };
  for (const Tree& t : trees) {
    SCOPED_TRACE(t.name);
    const fs::path root = dir / "assets";
    // Removes the previous case's damage, so each case has just one fault.
    fs::remove_all(root);
    fs::copy(kFixture, root, fs::copy_options::recursive);
    if (t.breakIt) t.breakIt(root);
    const fs::path report = dir / "report.json";
    // A report left by the previous case could otherwise pass for this one's.
    fs::remove(report);
    std::vector<std::string> args = {
        "--headless",    "--assets",           root.string(), "--data-dir", (dir / "data").string(),
        "--start-scene", "Prototype_Protrait", "--autoplay",  "--report",   report.string()};
    for (const std::string& s : t.sets) args.insert(args.end(), {"--set", s});
    std::string printed;
    // Not as root, for whom the unreadable chart would read.
    EXPECT_EQ(RunGame(args, dir / "out.txt", &printed, DropRootInChild), 1) << printed;
    const nlohmann::json r = ReadReport(report);
    ASSERT_TRUE(r.is_object()) << printed;
    ASSERT_EQ(r["songs"].size(), 1u) << r.dump();
    EXPECT_EQ(r["songs"][0]["result"], "error");
    const std::string message = r["songs"][0]["message"];
    EXPECT_FALSE(message.empty());
    // The other cases need only some message; this one must carry the system's own reason, which
    // also shows that the file really was unreadable to the child.
    if (std::string(t.name) == "unreadable chart")
      EXPECT_NE(message.find("Permission denied"), std::string::npos) << message;
  }
}

// Both checks return an empty string for a good value and the reason for a bad one.
TEST_F(RunEndTest, NumbersTheRunnerWouldMisreadAreRefused) {
  // Several of these are forms that strtod accepts: nan, inf and 0x10, which it reads as 16. The
  // run must refuse them all the same.
  for (const char* bad : {"nan", "inf", "-1", "1e300", "", "5s", "0x10"})
    EXPECT_NE(CheckRunSeconds(bad), "") << bad;
  for (const char* good : {"0", "1.5", "10000000"}) EXPECT_EQ(CheckRunSeconds(good), "") << good;
  // The largest count allowed is 2147483647, the top of a signed 32-bit integer. 4294967297 is one
  // more than 2 to the 32nd, so cut to 32 bits it would pass as 1.
  for (const char* bad : {"3000000000", "4294967297", "-1", "1.5", "", "1e3"})
    EXPECT_NE(CheckRunFrames(bad), "") << bad;
  for (const char* good : {"0", "5", "2147483647"}) EXPECT_EQ(CheckRunFrames(good), "") << good;
  std::string printed;
  // The same refusal seen from the command line: exit code 2, with the option named.
  EXPECT_EQ(RunGame({"--headless", "--data-dir", (dir / "d").string(), "--seconds", "nan"},
                    dir / "out.txt", &printed),
            2);
  EXPECT_NE(printed.find("--seconds"), std::string::npos) << printed;
}

// Both limits are given in each of the first two runs, with one far out of reach, and the report
// shows which one ended it.
TEST_F(RunEndTest, TwoLimitsEndAtTheFirstAndAnEmptyScriptEndsAtOnce) {
  const std::string data = (dir / "d").string(), report = (dir / "r.json").string();
  // Five frames pass long before ten million seconds do.
  ASSERT_EQ(RunGame({"--headless", "--data-dir", data, "--seconds", "10000000", "--frames", "5",
                     "--report", report},
                    dir / "out.txt"),
            0);
  EXPECT_EQ(ReadReport(report)["frames"], 5);
  // Now the time comes first: half a second is over long before 100000 frames. The simulated time
  // must be exactly 0.5, with no overshoot.
  ASSERT_EQ(RunGame({"--headless", "--data-dir", data, "--seconds", "0.5", "--frames", "100000",
                     "--report", report},
                    dir / "out.txt"),
            0);
  EXPECT_DOUBLE_EQ(ReadReport(report)["simulatedSeconds"].get<double>(), 0.5);
  // A script holding just a comment counts as empty, and the run ends before its first frame.
  WriteBytes(dir / "empty.script", "# nothing to do\n");
  ASSERT_EQ(RunGame({"--headless", "--data-dir", data, "--script", (dir / "empty.script").string(),
                     "--report", report},
                    dir / "out.txt"),
            0);
  EXPECT_EQ(ReadReport(report)["frames"], 0);
}

TEST_F(RunEndTest, ScriptsAndReportsThatAreNotRegularFilesAreRefused) {
  // Opening a pipe that has no writer blocks, so the file's type has to be checked before it is
  // opened for reading; otherwise this run would hang.
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0644), 0);
  fs::create_directory(dir / "adir");
  // The link below leads here, so a report written through it would replace these words.
  WriteBytes(dir / "target.json", "keep me");
  fs::create_symlink(dir / "target.json", dir / "link.json");
  const std::string data = (dir / "d").string();
  std::string printed;
  EXPECT_EQ(RunGame({"--headless", "--data-dir", data, "--script", (dir / "fifo").string()},
                    dir / "out.txt", &printed),
            2);
  EXPECT_NE(printed.find("not a regular file"), std::string::npos) << printed;
  for (const char* target : {"fifo", "adir", "link.json", "/dev/null"}) {
    SCOPED_TRACE(target);
    // Names are taken inside the test's directory, except the absolute device path.
    const fs::path path = target[0] == '/' ? fs::path(target) : dir / target;
    EXPECT_EQ(
        RunGame({"--headless", "--data-dir", data, "--frames", "1", "--report", path.string()},
                dir / "out.txt", &printed),
        2);
    EXPECT_NE(printed.find("not a regular file"), std::string::npos) << printed;
  }
  // Being refused is not enough: the targets must also still be what they were, neither deleted
  // nor replaced by a regular file.
  EXPECT_TRUE(fs::is_fifo(dir / "fifo"));
  EXPECT_TRUE(fs::is_symlink(dir / "link.json"));
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  std::ifstream kept(dir / "target.json");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "keep me");
  // A regular file and a new path take it, and a link planted where a temporary file might go is
  // never written through.
  WriteBytes(dir / "victim", "untouched");
  fs::create_symlink(dir / "victim", dir / "target.json.tmp");
  // The file that was refused through its link is accepted under its own name, and its old
  // contents give way to the report.
  EXPECT_EQ(RunGame({"--headless", "--data-dir", data, "--frames", "1", "--report",
                     (dir / "target.json").string()},
                    dir / "out.txt"),
            0);
  EXPECT_EQ(ReadReport(dir / "target.json")["frames"], 1);
  std::ifstream victim(dir / "victim");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(victim), {}), "untouched");
}

// Covers both signals for scripted and unscripted runs, headless and in a window. Each must write
// its report and exit by itself with the code a shell would show for that signal.
TEST_F(RunEndTest, SignalsEndRunsCleanlyWithTheReportWritten) {
  // Far longer than the test waits, so nothing but the signal can end a scripted run.
  WriteBytes(dir / "long.script", "wait 100000\n");
  struct Case {
    const char* name;
    int signal;
    std::vector<std::string> args;
    // Also tells the two kinds of run apart: the window cases name SDL's offscreen driver, which
    // needs no display, and the headless ones leave this empty.
    std::vector<std::string> env;
  };
  const std::string script = (dir / "long.script").string();
  const std::vector<Case> cases = {
      {"headless script, SIGTERM", SIGTERM, {"--headless", "--script", script}, {}},
      {"headless unattended, SIGINT", SIGINT, {"--headless"}, {}},
      {"window script, SIGTERM",
       SIGTERM,
       {"--software", "--no-sound", "--script", script},
       {"SDL_VIDEODRIVER=offscreen"}},
      {"window script, SIGINT",
       SIGINT,
       {"--software", "--no-sound", "--script", script},
       {"SDL_VIDEODRIVER=offscreen"}},
      // As a player plays: no script, no limit.
      {"window as played, SIGTERM",
       SIGTERM,
       {"--software", "--no-sound"},
       {"SDL_VIDEODRIVER=offscreen"}},
      {"window as played, SIGINT",
       SIGINT,
       {"--software", "--no-sound"},
       {"SDL_VIDEODRIVER=offscreen"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path report = dir / "r.json";
    fs::remove(report);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--data-dir", (dir / "d").string(), "--report", report.string()});
    const fs::path store = dir / "d" / "progress.db";
    // The store's appearance is the sign that this run has started, so one left by the previous
    // case must not be there. The loop below looks for it every 10 ms, for about 20 seconds at
    // most.
    fs::remove(store);
    GameProcess p(args, dir / "out.txt", c.env);
    // The store opens once the run has begun (its signal handlers are in place by then).
    for (int i = 0; i < 2000 && !fs::exists(store); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(fs::exists(store)) << p.Output();
    // Gives the run time to draw some frames, since the report must count more than none.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    p.Signal(c.signal);
    // 128 plus the signal's number: 143 for SIGTERM and 130 for SIGINT.
    EXPECT_EQ(p.Wait(30), 128 + c.signal) << p.Output();
    const nlohmann::json r = ReadReport(report);
    ASSERT_TRUE(r.is_object()) << p.Output();
    EXPECT_GT(r["frames"].get<long>(), 0) << p.Output();
    EXPECT_EQ(r["end"], "signal");
    // A window run's frames, scripted or not, all go through the paced loop that pumps input
    // while a frame waits (a busy machine may leave a short run no wait to pump in).
    if (c.env.empty()) continue;
    EXPECT_EQ(r["loop"]["framesPaced"], r["frames"]) << r.dump();
  }
}

// A window run played as a player plays it, with --report: an unattended run ends at the song's
// end and reports the song; a run with a time limit goes through the same loop.
TEST_F(RunEndTest, WindowRunsEndAtTheSongOrTheLimitWithTheReport) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    // The expected reason in the report, which also selects the song checks at the end of the
    // loop.
    std::string end;
  };
  const std::vector<Case> cases = {
      {"song's end",
       {"--start-scene", "Prototype_Protrait", "--set", "gamemode=storymode", "--set", "Week=0",
        "--set", "diff=0", "--autoplay"},
       "song"},
      {"time limit", {"--seconds", "1"}, "limit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path report = dir / "r.json";
    fs::remove(report);
    std::vector<std::string> args = {"--software",      "--no-sound",   "--assets",
                                     kFixture.string(), "--data-dir",   (dir / "d").string(),
                                     "--report",        report.string()};
    // The case's arguments go after the shared ones. Neither case sets both a song and a limit, so
    // each has a single reason to end.
    args.insert(args.end(), c.args.begin(), c.args.end());
    GameProcess p(args, dir / "out.txt", {"SDL_VIDEODRIVER=offscreen"});
    EXPECT_EQ(p.Wait(60), 0) << p.Output();
    const nlohmann::json r = ReadReport(report);
    ASSERT_TRUE(r.is_object()) << p.Output();
    EXPECT_EQ(r["end"], c.end);
    EXPECT_EQ(r["loop"]["framesPaced"], r["frames"]) << r.dump();
    // The run with the time limit has no song to check.
    if (c.end != "song") continue;
    ASSERT_EQ(r["songs"].size(), 1u) << r.dump();
    const nlohmann::json& song = r["songs"][0];
    EXPECT_EQ(song["result"], "win");
    // The report holds one entry for each note clicked, so the list's length and the counter must
    // agree.
    EXPECT_EQ(song["notes"].size(), song["totalClicked"].get<size_t>()) << song.dump();
  }
}

// The window opens at the size asked for (its screenshot is that big); a size it cannot be is
// refused before anything starts.
TEST_F(RunEndTest, TheWindowTakesTheSizeAskedForAndRefusesOneItCannotBe) {
  const fs::path shot = dir / "shot.png";
  // Neither a time nor a frame limit is given, so the wait also depends on the run ending by
  // itself once the picture is taken.
  GameProcess p(
      {"--software", "--no-sound", "--assets", kFixture.string(), "--data-dir",
       (dir / "d").string(), "--size", "720x1280", "--screenshot", shot.string(), "--at", "0.2"},
      dir / "out.txt", {"SDL_VIDEODRIVER=offscreen"});
  ASSERT_EQ(p.Wait(60), 0) << p.Output();
  const Image32 image = ReadPngFile(shot);
  EXPECT_EQ(image.width, 720);
  EXPECT_EQ(image.height, 1280);
  // Too small, too wide, or not exactly two numbers with an x between them. Each must exit with
  // code 2.
  for (const char* bad : {"10x10", "720", "720x", "720x1280x3", "x1280", "99999x100"}) {
    GameProcess refused({"--software", "--no-sound", "--size", bad}, dir / "out.txt",
                        {"SDL_VIDEODRIVER=offscreen"});
    EXPECT_EQ(refused.Wait(30), 2) << bad << ": " << refused.Output();
  }
}

}  // namespace
}  // namespace arrowsong::testing
