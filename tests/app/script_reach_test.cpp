// The harness plays fair: a click on a hidden or off-screen control fails with a clear message,
// every line a part handles is checked before the run starts, a screenshot before any frame says
// why, and a script's binary bytes are escaped in messages.

#include <gtest/gtest.h>

#include "../menus/menu_fixture.hpp"
#include "../support/harnesses.hpp"
#include "app/ad_script.hpp"
#include "app/autoplay.hpp"
#include "app/script.hpp"
#include "app/window_run.hpp"
#include "menus/free_play_menu_manager.hpp"

namespace arrowsong {
namespace {

class ScriptReachTest : public MenuRun {};

TEST_F(ScriptReachTest, ClicksOnHiddenOrOffScreenControlsFail) {
  Boot();
  Open(kFreePlayModeScene);
  const auto& songs = h->Get<FreePlayMenuManager>("FreePlayMenuManager").listSongs;
  // The last card is far below the screen's edge until the list is scrolled.
  const std::string last = "Canvas/List/Content/" + songs.back().songNames;
  try {
    h->Click(last + "/Try 1 Time");
    FAIL() << "clicked a card the player cannot see";
  } catch (const HarnessError& e) {
    EXPECT_NE(std::string(e.what()).find("is off-screen"), std::string::npos) << e.what();
  }
  try {
    h->Click("Canvas/LoadingPanel");
    FAIL() << "clicked a hidden panel";
  } catch (const HarnessError& e) {
    EXPECT_NE(std::string(e.what()).find("is hidden"), std::string::npos) << e.what();
  }
  // A script says so and stops there.
  const ScriptResult r = ScriptRunner(*h).Run(ParseScript("click \"" + last + "/Try 1 Time\"\n"));
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.message.find("off-screen"), std::string::npos) << r.message;
}

TEST(ScriptCheckTest, EveryLineAPartHandlesIsCheckedBeforeTheRun) {
  RegisterAdCommands();
  RegisterWindowCommands();
  InstallGameplayAutomation();
  for (const char* line : {"ads next rewardd", "ads fill maybe", "ads bogus on", "ads init",
                           "expect ad soon", "autoplay maybe", "screenshot", "screenshot a b"}) {
    SCOPED_TRACE(line);
    // The bad line is the last: a long wait before it must not run first.
    EXPECT_THROW(ScriptRunner::Validate(ParseScript(std::string("wait 1000\n") + line + "\n")),
                 ScriptSyntaxError);
  }
  EXPECT_NO_THROW(ScriptRunner::Validate(
      ParseScript("ads next reward-twice\nads fill on\nads init never\nexpect ad none\n"
                  "autoplay off\nscreenshot shot.png\n")));
}

TEST(ScriptCheckTest, ScreenshotBeforeTheFirstFrameSaysWhy) {
  RegisterWindowCommands();
  {
    Harness h(OffscreenOptions(false));
    const ScriptResult r = ScriptRunner(h).Run(ParseScript("screenshot unused.png\n"));
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.message.find("no frame has been drawn yet"), std::string::npos) << r.message;
  }
  Harness headless(HarnessOptions{});
  const ScriptResult none = ScriptRunner(headless).Run(ParseScript("screenshot unused.png\n"));
  EXPECT_NE(none.message.find("a headless run draws nothing"), std::string::npos) << none.message;
}

TEST(ScriptCheckTest, BinaryBytesAreEscapedInMessages) {
  struct Case {
    std::string in, out;
  };
  for (const Case& c : std::vector<Case>{{"plain", "plain"},
                                         {"bell\x07", "bell\\x07"},
                                         {std::string("nul\0x", 5), "nul\\x00x"},
                                         {"\xff\xfe", "\\xff\\xfe"},
                                         {"caf\xc3\xa9", "caf\xc3\xa9"},       // UTF-8 passes
                                         {"\xc3", "\\xc3"},                    // cut short
                                         {"\xed\xa0\x80", "\\xed\\xa0\\x80"},  // a surrogate
                                         {"del\x7f", "del\\x7f"}})
    EXPECT_EQ(EscapeBytes(c.in), c.out);
}

}  // namespace
}  // namespace arrowsong
