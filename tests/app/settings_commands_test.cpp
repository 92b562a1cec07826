// `arrowsong settings show | set | reset`, run as the binary: checked values, exit codes, and what
// the store holds afterwards.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

#include "content/settings.hpp"
#include "platform/data/prefs.hpp"
#include "services/consent.hpp"

namespace arrowsong {
namespace {

namespace fs = std::filesystem;

// Runs the settings subcommands as separate processes and checks what they print, their exit codes
// and what persists between them. One call can affect a later one only through the store in the
// fixture's temporary directory, which Dir adds to the end of each command line. Tests therefore
// set a value with one call and look for it with another. One test also opens the same store
// inside the test process through Prefs, after the child processes have ended, and closes it
// again.
struct Ran {
  int code;
  std::string output;  // stdout and stderr together
};

// `env` (NAME=value ...) is set for the run.
Ran Arrowsong(const std::string& args, const std::string& env = "") {
  const std::string command = (env.empty() ? "" : "env " + env + " ") +
                              std::string(ARROWSONG_BINARY) + " " + args + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  std::string out;
  std::array<char, 512> buffer{};
  while (size_t n = fread(buffer.data(), 1, buffer.size(), pipe)) out.append(buffer.data(), n);
  const int status = pclose(pipe);
  return {WEXITSTATUS(status), out};
}

// A command line, the exit code it gives and words its output holds.
struct Said {
  const char* args;
  int code;
  const char* says;
};
template <size_t N, class Run>
void ExpectEach(const Said (&cases)[N], const Run& run) {
  for (const Said& c : cases) {
    SCOPED_TRACE(c.args);
    const Ran r = run(c.args);
    EXPECT_EQ(r.code, c.code) << r.output;
    EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
  }
}

class SettingsCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp needs the six trailing X characters and overwrites them in place, which is why the
    // pattern is a mutable string and dir_ is taken from it only afterwards.
    std::string pattern = (fs::temp_directory_path() / "arrowsong-settings-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  // Closes the store before its files are deleted. The error_code overload reports a failed
  // removal through ec instead of throwing out of TearDown.
  void TearDown() override {
    Prefs::Close();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  // Starts with a space so that it can be appended directly to any argument string.
  std::string Dir() const { return " --data-dir " + dir_.string(); }
  fs::path dir_;
};

TEST_F(SettingsCommandsTest, SetIsCheckedAndShowListsWhatIsStored) {
  const Said cases[] = {
      {"settings set music-volume 40", 0, "music-volume = 40"},
      {"settings set audio-offset -250", 0, "audio-offset = -250"},
      {"settings set ghost-tapping on", 0, "ghost-tapping = 1"},
      {"settings set music-volume 101", 2, "music-volume must be a whole number from 0 to 100"},
      {"settings set scroll-speed 1.5", 2, "scroll-speed must be a whole number from 5 to 40"},
      {"settings set vsync maybe", 2, "vsync must be a whole number from 0 to 1"},
      {"settings set loudness 3", 2, "no setting named \"loudness\""},
      {"settings set keys.jump A", 2, "no setting named \"keys.jump\""},
      {"settings set keys.left 'Left,F,,'", 2, "\"F\" is already used by down"},
      {"settings set keys.left 'Left,Q,Pad DPad Left,Pad X'", 0, "keys.left = \"Left,Q,"},
      {"settings set consent maybe", 2, "consent must be agreed or declined, not \"maybe\""},
      {"settings set consent declined", 0, "consent = declined"},
  };
  ExpectEach(cases, [&](const std::string& args) { return Arrowsong(args + Dir()); });
  const Ran shown = Arrowsong("settings show" + Dir());
  EXPECT_EQ(shown.code, 0);
  EXPECT_NE(shown.output.find("music-volume = 40  (0 to 100, default 100"), std::string::npos)
      << shown.output;
  EXPECT_NE(shown.output.find("audio-offset = -250"), std::string::npos);
  EXPECT_NE(shown.output.find("keys.left = \"Left,Q,Pad DPad Left,Pad X\""), std::string::npos);
  EXPECT_NE(shown.output.find("consent = declined"), std::string::npos);

  // What the game reads back.
  Prefs::OpenFile(Prefs::StoreFileIn(dir_));
  EXPECT_EQ(settings::Get(settings::Id::MusicVolume), 40);
  EXPECT_EQ(settings::Get(settings::Id::GhostTapping), 1);
  EXPECT_EQ(consent::Stored(), consent::Choice::Declined);
  Prefs::Close();
}

// A binding names controls as the back end does, in any case; a name no control has, a lane left
// with nothing, or one control given twice is refused with the word at fault and how keys are
// named, and stores nothing.
TEST_F(SettingsCommandsTest, BindingsTakeOnlyNamesTheBackEndKnows) {
  constexpr const char* kHow = "keys go by the names SDL gives them";
  struct Case {
    const char* value;
    int code;
    const char* says;  // for a refusal, beside kHow where the name is unknown
    bool unknownName = false;
  };
  const Case cases[] = {
      {"Lfet,Q,,", 2, "\"Lfet\" is not the name of a key or pad button", true},
      {"Left,Q,Pad Jump,", 2, "\"Pad Jump\" is not the name of a key or pad button", true},
      {"Left,Q,Joy x,", 2, "\"Joy x\" is not the name", true},
      {"Left,Q,Joy 256,", 2, "\"Joy 256\" is not the name", true},
      {",,,", 2, "left has no key or pad button"},
      {"Q,q,,", 2, "\"Q\" is already used by left"},
      {"Left,f,,", 2, "\"F\" is already used by down"},
      {"Left,D", 2, "left takes 2 keys and 2 pad buttons"},
      // Accepted in any case, stored as the back end spells them.
      {"left,q,pad dpad left,joy 3", 0, "keys.left = \"Left,Q,Pad DPad Left,Joy 3\""},
      {",,Pad X,", 0, "keys.left = \",,Pad X,\""},  // a pad alone still plays the lane
      {"LEFT,Left Shift,,", 0, "keys.left = \"Left,Left Shift,,\""},
  };
  // What `settings show` says of the bindings.
  auto bindings = [&] {
    const std::string shown = Arrowsong("settings show" + Dir()).output;
    return shown.substr(shown.find("keys."));
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const std::string before = bindings();
    const Ran r = Arrowsong(std::string("settings set keys.left '") + c.value + "'" + Dir());
    EXPECT_EQ(r.code, c.code) << r.output;
    EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find(kHow) != std::string::npos, c.unknownName) << r.output;
    if (c.code != 0) {
      EXPECT_EQ(bindings(), before);
    }
  }
  // The retry key is a binding like the others: listed, settable, checked.
  EXPECT_NE(Arrowsong("settings show" + Dir()).output.find("keys.retry = \"`,\""),
            std::string::npos);
  EXPECT_EQ(Arrowsong("settings set keys.retry 'Tab,Pad Back'" + Dir()).code, 0);
  EXPECT_EQ(Arrowsong("settings set keys.retry 'Retry,'" + Dir()).code, 2);
  EXPECT_NE(Arrowsong("settings show" + Dir()).output.find("keys.retry = \"Tab,Pad Back\""),
            std::string::npos);
}

TEST_F(SettingsCommandsTest, ResetNeedsYesAndShowOnAnEmptyDirectoryCreatesNothing) {
  const Ran empty = Arrowsong("settings show" + Dir());
  EXPECT_EQ(empty.code, 0);
  EXPECT_NE(empty.output.find("these are the defaults"), std::string::npos);
  EXPECT_FALSE(fs::exists(Prefs::StoreFileIn(dir_)));

  ASSERT_EQ(Arrowsong("settings set effects-volume 10" + Dir()).code, 0);
  const Ran refused = Arrowsong("settings reset" + Dir());
  EXPECT_EQ(refused.code, 2);
  EXPECT_NE(refused.output.find("pass --yes"), std::string::npos);
  EXPECT_NE(Arrowsong("settings show" + Dir()).output.find("effects-volume = 10"),
            std::string::npos);
  ASSERT_EQ(Arrowsong("--headless --frames 1 --set coins=700" + Dir()).code, 0);
  const Ran reset = Arrowsong("settings reset --yes" + Dir());
  EXPECT_EQ(reset.code, 0) << reset.output;
  EXPECT_NE(Arrowsong("settings show" + Dir()).output.find("effects-volume = 100"),
            std::string::npos);
  // The progress stays.
  EXPECT_NE(Arrowsong("progress show" + Dir()).output.find("coins = 700"), std::string::npos);
}

TEST_F(SettingsCommandsTest, SetFromTheGamesOwnSetOptionIsReadTheSameWay) {
  // `--set` stores the raw value; a value out of range is ignored by the game with a warning.
  const Ran r = Arrowsong("--headless --frames 2 --set settings/musicVolume=400" + Dir());
  EXPECT_EQ(r.code, 0) << r.output;
  EXPECT_NE(r.output.find("setting music-volume: the stored value 400 is out of range"),
            std::string::npos)
      << r.output;
  EXPECT_NE(Arrowsong("settings show" + Dir()).output.find("music-volume = 100"),
            std::string::npos);
}

// `--data-dir` before the command's name names the same folder as after it: the store commands
// work there and never in the player's own folder (here a stand-in made by the test).
TEST_F(SettingsCommandsTest, ADataDirectoryBeforeTheCommandIsTheOneItWorksIn) {
  const fs::path home = dir_ / "home";
  const std::string env = "HOME='" + home.string() + "' XDG_DATA_HOME='" + home.string() + "'";
  const auto run = [&](const std::string& args) { return Arrowsong(Dir() + " " + args, env); };
  ASSERT_EQ(Arrowsong("--headless --frames 1 --set coins=700" + Dir()).code, 0);
  const Said cases[] = {
      {"settings set music-volume 40", 0, "music-volume = 40"},
      {"settings show", 0, "music-volume = 40  (0 to 100"},
      {"progress show", 0, "coins = 700"},
      {"replay list", 0, "no replays in"},
      {"progress reset --yes", 0, "saved progress erased in"},
  };
  ExpectEach(cases, run);
  EXPECT_EQ(run("progress show").output.find("coins = 700"), std::string::npos);
  EXPECT_FALSE(fs::exists(home)) << "a command wrote in the player's own folder";
}

}  // namespace
}  // namespace arrowsong
