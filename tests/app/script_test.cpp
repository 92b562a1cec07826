// The automation language: words, validation before running, and failures that name their line.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "../support/harnesses.hpp"
#include "app/script.hpp"
#include "platform/core/log.hpp"
#include "platform/core/ui.hpp"
#include "platform/data/prefs.hpp"

namespace arrowsong {
namespace {

// Exercises the automation language at three depths: splitting one line into words, running parsed
// scripts on an in-process harness, and launching the built binary to see its exit code and
// messages. In the fixture tests, text goes through ParseScript and then ScriptRunner, so a syntax
// error arrives as an exception while a failed expectation comes back in the ScriptResult. SetUp
// rebuilds a small Menu scene holding one label for every fixture test. The binary tests write a
// script or pass arguments, capture the output in a file under a per-process directory, and read
// it back.
TEST(ScriptWords, QuotesCommentsAndEscapes) {
  EXPECT_EQ(SplitScriptWords(R"(expect text Canvas/Label "SONG NAME : X" # trailing)"),
            (std::vector<std::string>{"expect", "text", "Canvas/Label", "SONG NAME : X"}));
  // The raw literal passes the backslashes on as typed. The doubled backslash before the closing
  // quote must collapse to one without escaping that quote, giving the last word say "hi"\.
  EXPECT_EQ(SplitScriptWords(R"(set pref a "say \"hi\"\\")"),
            (std::vector<std::string>{"set", "pref", "a", "say \"hi\"\\"}));
  EXPECT_TRUE(SplitScriptWords("   # only a comment").empty());
  EXPECT_THROW(SplitScriptWords(R"(expect text X "open)"), ScriptSyntaxError);
}

class ScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The two object names form the path Canvas/Label that the scripts below look up, so renaming
    // either breaks them.
    h = BareHarness("Menu", [](Scene& s) {
      GameObject* canvas = s.CreateObject("Canvas");
      canvas->AddComponent<Canvas>();
      GameObject* label = GameObject::Create("Label", &canvas->transform);
      label->AddComponent<RectTransform>()->At({0.5f, 0.5f}, {0, 0}, {200, 50});
      label->AddComponent<Text>()->text = "HELLO";
    });
  }
  void TearDown() override { ResetSharedState(false); }
  // ParseScript has to return before the runner's Run begins, so a syntax error on any line throws
  // before the first action.
  ScriptResult Run(const std::string& text) { return ScriptRunner(*h).Run(ParseScript(text)); }
  std::unique_ptr<Harness> h;
};

TEST_F(ScriptTest, PassingScriptRunsEveryLine) {
  const ScriptResult r =
      Run("# a comment\n"
          "set pref coins 1000\n"
          "set pref gamemode freeplay\n"
          "wait 0.5\n"
          "frames 3\n"
          "expect scene Menu\n"
          "expect active Canvas/Label\n"
          "expect text Canvas/Label \"HELLO\"\n"
          "expect pref coins 1000\n"
          "expect pref gamemode freeplay\n"
          "tap left\n");
  EXPECT_TRUE(r.ok) << r.message;
  EXPECT_EQ(Prefs::GetInt("coins"), 1000);
  // The wait contributes 0.5 s and the frames line may add more, hence a lower bound rather than
  // equality.
  EXPECT_GE(h->seconds(), 0.5);
}

TEST_F(ScriptTest, FailuresNameTheirLineWhatWasExpectedAndWhatWasSeen) {
  struct Case {
    std::string script;
    int line;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"wait 0\nexpect text Canvas/Label \"BYE\"\n", 2,
       "text \"BYE\" at Canvas/Label; saw \"HELLO\""},
      {"expect scene Main\n", 1, "scene \"Main\"; saw \"Menu\""},
      {"\n\nexpect pref coins 5\n", 3, "pref coins = 5; saw 0"},
      {"until scene Main timeout 0.5\n", 1, "scene \"Main\" within 0.5 s; saw \"Menu\""},
      {"expect inactive Canvas/Label\n", 1, "Canvas/Label inactive; it was active"},
      {"click Canvas/Missing\n", 1, "no object at Canvas/Missing in scene \"Menu\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    const ScriptResult r = Run(c.script);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.line, c.line);
    EXPECT_EQ(r.message, c.message);
  }
}

TEST_F(ScriptTest, BadLinesAreRejectedBeforeAnythingRuns) {
  // These cover a non-number, an unknown tap side, an unknown action, missing arguments, a
  // malformed set and a negative time. All of them must be caught while parsing.
  for (const std::string bad : {"wait soon", "tap middle", "frobnicate", "until scene",
                                "expect text X", "set coins 1", "wait -1"}) {
    SCOPED_TRACE(bad);
    const double before = h->seconds();
    // The bad text sits on the second line on purpose. If lines were parsed and run one at a time,
    // the wait would already have moved the clock by a second when the exception came.
    EXPECT_THROW(Run("wait 1\n" + bad + "\n"), ScriptSyntaxError);
    EXPECT_EQ(h->seconds(), before) << "the good first line must not have run";
  }
}

// The process id keeps simultaneous runs apart. create_directories accepts a directory that
// already exists, so both tests that call this can do so in one process.
std::string OwnTempDir() {
  const std::string dir = ::testing::TempDir() + "arrowsong-cli-" + std::to_string(::getpid());
  std::filesystem::create_directories(dir);
  return dir;
}

// The binary itself: a failing script exits 1 naming its line; a bad one exits 2.
TEST(ScriptBinary, ExitCodesAndMessages) {
  // A directory of this process's own: the temporary directory is shared with every other run.
  const std::string dir = OwnTempDir();
  // Writes the script, runs it headless, and leaves only stderr in err. The temporary ofstream is
  // destroyed at the end of its statement, which flushes and closes the script before the binary
  // opens it.
  auto runWith = [&](const std::string& script, std::string& err) {
    const std::string file = dir + "/s.txt", errFile = dir + "/err.txt";
    std::ofstream(file) << script;
    const std::string cmd = std::string(ARROWSONG_BINARY) + " --headless --data-dir " + dir +
                            "/data --script " + file + " 2>" + errFile;
    const int status = std::system(cmd.c_str());
    std::ifstream in(errFile);
    err.assign(std::istreambuf_iterator<char>(in), {});
    // std::system gives back a wait status, not the exit code: on Linux an exit with 2 arrives as
    // 512, and WEXITSTATUS turns it back into 2.
    return WEXITSTATUS(status);
  };
  std::string err;
  EXPECT_EQ(runWith("wait 1\nbogus line\n", err), 2);
  EXPECT_NE(err.find("line 2: unknown action \"bogus\""), std::string::npos) << err;
  // This script parses, so the failure happens while running: exit 1 with the file name and line,
  // where the syntax error above gave exit 2.
  EXPECT_EQ(runWith("wait 0.1\nexpect scene Nowhere\n", err), 1);
  EXPECT_NE(err.find("s.txt:2: expected scene \"Nowhere\"; saw \"Consent\""), std::string::npos)
      << err;
  EXPECT_EQ(runWith("wait 0.1\n", err), 0) << err;
}

}  // namespace
}  // namespace arrowsong

namespace arrowsong {
namespace {

// Wrong arguments get a clear message and exit code 2, never a crash.
TEST(CommandLine, BadArgumentsExitTwoWithAMessage) {
  // A directory of this process's own: the temporary directory is shared with every other run.
  const std::string dir = OwnTempDir();
  struct Case {
    std::string args, message;
  };
  const std::vector<Case> cases = {
      {"--headless --start-scene Nowhere --frames 1", "no scene named \"Nowhere\""},
      {"--headless --screenshot x.png", "--screenshot needs a window"},
      {"--headless --set novalue", "expected KEY=VALUE"},
      {"--headless --ads fill=2", "fill must be from 0 to 1"},
      {"--headless --frames -3", "--frames"},
      {"--bogus", "--bogus"},
      {"progress reset", "pass --yes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const std::string out = dir + "/cli_out.txt";
    // The order of the redirections matters: stdout goes to the file first, then stderr joins it.
    // Reversed, stderr would still go to the test's own output and the messages would not be
    // found.
    const std::string cmd = std::string(ARROWSONG_BINARY) + " " + c.args + " --data-dir " + dir +
                            "/cli_data > " + out + " 2>&1";
    const int status = std::system(cmd.c_str());
    std::ifstream in(out);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(WEXITSTATUS(status), 2) << text;
    EXPECT_NE(text.find(c.message), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace arrowsong
