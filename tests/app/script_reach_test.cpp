// The harness plays fair: a click on a hidden or off-screen control fails with a clear message,
// every line a part handles is checked before the run starts, a screenshot before any frame says
// why, and a script's binary bytes are escaped in messages. It reaches what a finger reaches:
// drags, the wheel, a list scrolled to a card, and keys through the bindings.

#include <gtest/gtest.h>

#include "../menus/menu_fixture.hpp"
#include "../support/harnesses.hpp"
#include "app/ad_script.hpp"
#include "app/autoplay.hpp"
#include "app/script.hpp"
#include "app/window_run.hpp"
#include "content/settings.hpp"
#include "menus/free_play_menu_manager.hpp"
#include "menus/settings_menu.hpp"
#include "menus/song_list_scroller.hpp"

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

// The free-play list moved as a finger moves it: dragged by its margin beside the cards, turned by
// the wheel, and scrolled until a card far down is on screen, or refused past the list's end.
TEST_F(ScriptReachTest, DragWheelAndScrollMoveAListAsAFingerWould) {
  Boot();
  Open(kFreePlayModeScene);
  const auto& scroller = h->Get<SongListScroller>("Canvas/List");
  const auto& songs = h->Get<FreePlayMenuManager>("FreePlayMenuManager").listSongs;
  const std::string first = "Canvas/List/Content/" + songs.front().songNames;
  const std::string last = "Canvas/List/Content/" + songs.back().songNames;
  const float scale = h->Find("Canvas/List")->transform.lossyScale().y;

  // A drag on the margin beside the cards: the list follows the finger.
  ASSERT_EQ(h->engine().PointerTarget({5, 400}), h->Find("Canvas/List"));
  h->Drag({5, 400}, {5, 700});
  h->Frames(1);
  EXPECT_NEAR(scroller.offset(), 300 / scale, 1);
  h->Wheel(1);
  EXPECT_NEAR(scroller.offset(), 300 / scale - scroller.wheelStep, 1);

  // The last card comes on screen, and the first one back.
  EXPECT_THROW(h->PointerDown(last + "/Try 1 Time"), HarnessError);
  h->ScrollTo(last);
  const Rect list = h->Get<RectTransform>("Canvas/List").ScreenRect();
  const float y = h->Get<RectTransform>(last).ScreenRect().center().y;
  EXPECT_GE(y, list.y);
  EXPECT_LE(y, list.y + list.height);
  EXPECT_NEAR(scroller.offset(), scroller.maxOffset(), 200) << "scrolled far, as far as needed";
  h->ScrollTo(first);
  EXPECT_NEAR(scroller.offset(), 0, 200);

  // A script line does the same, and one past the end of the list says so.
  GameObject* beyond = GameObject::Create("Beyond", &h->Require(last).transform);
  beyond->AddComponent<RectTransform>()->At({0.5f, 0.5f}, {0, -3000}, {10, 10});
  beyond->transform.localPosition = {0, -3000, 0};  // placed already, as a laid-out widget is
  const ScriptResult r = ScriptRunner(*h).Run(
      ParseScript("scroll \"" + last + "\"\nwheel -1\nscroll \"" + last + "/Beyond\"\n"));
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.line, 3);
  EXPECT_NE(r.message.find("is past the end of its list"), std::string::npos) << r.message;
  EXPECT_NEAR(scroller.offset(), scroller.maxOffset(), 0.5f);
  EXPECT_THROW(h->ScrollTo("Canvas/Header/BackButton"), HarnessError) << "not in a list";
}

// `key NAME` is a key as the window reports it, so what it does is what the bindings say.
TEST_F(ScriptReachTest, KeysGoThroughTheBindings) {
  Boot();
  ASSERT_EQ(settings::SetBindingText(settings::Action::Left, "Left,Q,,"), std::nullopt);
  struct Case {
    const char* name;
    bool playsLeft;
  };
  for (const Case c : {Case{"q", true}, Case{"LEFT", true}, Case{"D", false}}) {
    SCOPED_TRACE(c.name);
    h->PressKey(c.name);  // its last frame is the release
    EXPECT_EQ(Input::GetKeyUp(Key::LeftArrow), c.playsLeft);
  }
  Open(kSettingsScene);
  const ScriptResult back = ScriptRunner(*h).Run(ParseScript("key escape\nframes 1\n"));
  EXPECT_TRUE(back.ok) << back.message;
  EXPECT_EQ(h->ActiveScene(), kMainScene);
  try {
    ScriptRunner::Validate(ParseScript("wait 100\nkey Lfet\n"));
    FAIL() << "an unknown key name ran";
  } catch (const ScriptSyntaxError& e) {
    EXPECT_NE(std::string(e.what()).find("line 2: no key or pad button is named \"Lfet\""),
              std::string::npos)
        << e.what();
  }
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
