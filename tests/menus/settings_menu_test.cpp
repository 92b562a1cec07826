// The settings screen reached from the title: each change stored and applied at once, the
// defaults behind a confirmation, press-to-bind with refusals and Esc; and the calibration screen
// proposing offsets from taps on the virtual clock.

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "app/harness.hpp"
#include "content/progress_store.hpp"
#include "content/settings.hpp"
#include "menus/calibration_menu.hpp"
#include "menus/menu_manager.hpp"
#include "menus/settings_menu.hpp"
#include "menus/text_scroller.hpp"
#include "platform/core/display_controls.hpp"
#include "platform/core/haptics.hpp"
#include "platform/core/input.hpp"
#include "platform/core/log.hpp"
#include "platform/core/render_backend.hpp"
#include "platform/core/time.hpp"
#include "platform/data/prefs.hpp"
#include "platform/data/resources.hpp"
#include "platform/media/audio_source.hpp"
#include "standins/ad_network.hpp"

namespace arrowsong {
namespace {

using settings::Id;

class SettingsMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Debug::SetEcho(false);
    Debug::ClearRecords();
  }
  void TearDown() override {
    h.reset();
    Haptics::SetBuzzer({});
    SettingsMenu::songDownload = nullptr;
    SettingsMenu::startSongDownload = nullptr;
    Time::timeScale = 1;
    Debug::SetEcho(true);
  }
  void Start(const std::string& scene,
             std::vector<std::pair<std::string, std::string>> prefs = {}) {
    h.reset();
    HarnessOptions o;
    o.startScene = scene;
    o.prefs = std::move(prefs);
    h = std::make_unique<Harness>(std::move(o));
  }
  std::string Text(const std::string& path) { return h->Get<arrowsong::Text>(path).text; }
  std::string Message() { return Text("Canvas/Message"); }
  void Press(const Control& c) {
    Input::QueueControl(c, true);
    h->Frames(1);
    Input::QueueControl(c, false);
    h->Frames(1);
  }
  std::unique_ptr<Harness> h;
};

TEST_F(SettingsMenuTest, ReachedFromTheTitleEveryChangeIsStoredAndAppliedAtOnce) {
  Start(kMainScene, {{"settings/musicVolume", "40"}});
  h->Click("Canvas/SettingsButton");
  h->Frames(1);
  ASSERT_EQ(h->ActiveScene(), kSettingsScene);
  EXPECT_EQ(Text("Canvas/MusicValue"), "40%");
  EXPECT_FLOAT_EQ(AudioListener::groupVolume(AudioGroup::Music), 0.4f);

  h->Click("Canvas/MusicMinus");
  EXPECT_EQ(settings::Get(Id::MusicVolume), 35);
  EXPECT_EQ(Text("Canvas/MusicValue"), "35%");
  EXPECT_FLOAT_EQ(AudioListener::groupVolume(AudioGroup::Music), 0.35f);
  for (int i = 0; i < 30; ++i) h->Click("Canvas/EffectsMinus");
  EXPECT_EQ(settings::Get(Id::EffectsVolume), 0) << "clamped at the bottom of its range";
  EXPECT_FLOAT_EQ(AudioListener::groupVolume(AudioGroup::Effects), 0);

  h->Click("Canvas/AudioOffsetPlus10");
  h->Click("Canvas/AudioOffsetPlus");
  h->Click("Canvas/VisualOffsetMinus");
  EXPECT_EQ(settings::Get(Id::AudioOffsetMs), 11);
  EXPECT_EQ(Text("Canvas/AudioOffsetValue"), "+11 ms");
  EXPECT_EQ(Text("Canvas/VisualOffsetValue"), "-1 ms");

  // Scroll speed, with the preview following it.
  for (int i = 0; i < 50; ++i) h->Click("Canvas/ScrollSpeedPlus");
  EXPECT_EQ(settings::Get(Id::ScrollSpeed), 40);
  EXPECT_EQ(Text("Canvas/ScrollSpeedValue"), "4.0x");
  EXPECT_FLOAT_EQ(h->Get<ScrollPreview>("Canvas/Preview").speed, 4.0f);
  h->Click("Canvas/GhostTappingToggle");
  EXPECT_EQ(settings::Get(Id::GhostTapping), 1);
  EXPECT_EQ(Text("Canvas/GhostTappingToggle/Label"), "ON");
  // The play screen's two: the error bar on by default, the lane cover in percent.
  EXPECT_EQ(Text("Canvas/HitErrorBarToggle/Label"), "ON");
  h->Click("Canvas/HitErrorBarToggle");
  EXPECT_EQ(settings::Get(Id::HitErrorBar), 0);
  EXPECT_EQ(Text("Canvas/LaneCoverValue"), "60%");
  h->Click("Canvas/LaneCoverMinus10");
  h->Click("Canvas/LaneCoverPlus");
  EXPECT_EQ(settings::Get(Id::LaneCover), 51);
  EXPECT_EQ(Text("Canvas/LaneCoverValue"), "51%");

  // Back to the title, and in again: the values are what was stored.
  h->Click("Canvas/BackButton");
  h->Frames(1);
  EXPECT_EQ(h->ActiveScene(), kMainScene);
  h->Click("Canvas/SettingsButton");
  h->Frames(1);
  EXPECT_EQ(Text("Canvas/AudioOffsetValue"), "+11 ms");
  EXPECT_EQ(Text("Canvas/GhostTappingToggle/Label"), "ON");
}

// A screen like a browser page's: frames always wait for the refresh, and fullscreen is asked
// for and answered a moment later, here with a no.
class RefusingScreen final : public RenderBackend, public DisplayControls {
 public:
  void PollEvents(Engine&) override {
    // The answer comes on a later frame, as a browser's promise settles.
    if (asked_ && ++framesSinceAsked_ == 2) refused_ = true;
  }
  void Render(Engine&) override {}
  bool Screenshot(const std::filesystem::path&) override { return false; }
  bool IsFullscreen() const override { return false; }
  void SetFullscreen(bool on) override {
    asked_ = on;
    framesSinceAsked_ = 0;
  }
  std::string TakeFullscreenRefusal() override {
    if (!refused_) return "";
    refused_ = asked_ = false;
    return "This browser did not allow fullscreen.";
  }
  void SetVsync(bool) override {}
  bool CanSwitchVsync() const override { return false; }
  void SetShowFrameRate(bool on) override { fps = on; }
  bool showFrameRate() const override { return fps; }
  bool fps = false;

 private:
  bool asked_ = false, refused_ = false;
  int framesSinceAsked_ = 0;
};

// A screen that draws at a share of its pixels (a browser's canvas): what it was told, and what
// its AUTO chose.
class ScalingScreen final : public RenderBackend, public DisplayControls {
 public:
  void PollEvents(Engine&) override {}
  void Render(Engine&) override {}
  bool Screenshot(const std::filesystem::path&) override { return false; }
  bool IsFullscreen() const override { return false; }
  void SetFullscreen(bool) override {}
  void SetVsync(bool) override {}
  void SetShowFrameRate(bool) override {}
  bool showFrameRate() const override { return false; }
  bool CanScaleRender() const override { return true; }
  void SetRenderScale(int percent) override { set = percent; }
  int renderScale() const override { return set ? set : autoChose; }
  int set = -1, autoChose = 100;
};

TEST_F(SettingsMenuTest, AScreenThatCannotDoASettingSaysSoAndTheRowShowsWhatItDoes) {
  HarnessOptions o;
  o.startScene = kSettingsScene;
  o.prefs = {{"settings/vsync", "0"}};
  auto screen = std::make_unique<RefusingScreen>();
  RefusingScreen* display = screen.get();
  o.engine.renderer = std::move(screen);
  h = std::make_unique<Harness>(std::move(o));
  h->Frames(1);
  // Vsync: the frames wait for the refresh whatever is stored, so the row says ON and stays so.
  EXPECT_EQ(Text("Canvas/VsyncToggle/Label"), "ON");
  h->Click("Canvas/VsyncToggle");
  EXPECT_EQ(Text("Canvas/VsyncToggle/Label"), "ON");
  EXPECT_EQ(Message(), "The browser always waits for the display's refresh.");
  EXPECT_EQ(settings::Get(Id::Vsync), 0) << "nothing stored for a row that cannot change";
  // Fullscreen: asked for, refused a moment later; the screen says so and the row goes off.
  h->Click("Canvas/FullscreenToggle");
  EXPECT_EQ(Text("Canvas/FullscreenToggle/Label"), "ON");
  EXPECT_EQ(Message(), "");
  h->Frames(3);
  EXPECT_EQ(Message(), "This browser did not allow fullscreen.");
  EXPECT_EQ(Text("Canvas/FullscreenToggle/Label"), "OFF");
  EXPECT_EQ(settings::Get(Id::Fullscreen), 0);
  // The frame-rate readout goes through the same seam.
  h->Click("Canvas/ShowFpsToggle");
  EXPECT_TRUE(display->fps);
  EXPECT_EQ(Text("Canvas/ShowFpsToggle/Label"), "ON");
}

TEST_F(SettingsMenuTest, DefaultsRestoreEverythingOnlyAfterTheConfirmation) {
  Start(kSettingsScene, {{"settings/musicVolume", "20"}, {"settings/keys/left", "Q,D,,"}});
  h->Click("Canvas/DefaultsButton");
  EXPECT_TRUE(h->Find("Canvas/ConfirmPanel")->activeSelf());
  h->Click("Canvas/ConfirmPanel/NoButton");
  EXPECT_FALSE(h->Find("Canvas/ConfirmPanel")->activeSelf());
  EXPECT_EQ(settings::Get(Id::MusicVolume), 20);

  h->Click("Canvas/DefaultsButton");
  h->Click("Canvas/ConfirmPanel/YesButton");
  EXPECT_EQ(settings::Get(Id::MusicVolume), 100);
  EXPECT_EQ(settings::BindingText(settings::Action::Left), "Left,D,Pad DPad Left,Pad X");
  EXPECT_EQ(Text("Canvas/MusicValue"), "100%");
  EXPECT_EQ(Message(), SettingsMenu::kDefaultsDone);
  EXPECT_FLOAT_EQ(AudioListener::groupVolume(AudioGroup::Music), 1);
}

TEST_F(SettingsMenuTest, PressToBindRefusesAKeyInUseAndEscCancels) {
  Start(kSettingsScene);
  h->Click("Canvas/KeysButton");
  ASSERT_TRUE(h->Find("Canvas/KeysPanel")->activeSelf());
  EXPECT_EQ(Text("Canvas/KeysPanel/LEFTSlot1/Label"), "D");
  EXPECT_EQ(Text("Canvas/KeysPanel/PAUSESlot0/Label"), "Esc");

  // A key another lane plays is refused; nothing changes.
  h->Click("Canvas/KeysPanel/LEFTSlot1");
  EXPECT_EQ(Message(), "Press a key for LEFT (Esc cancels)");
  Press("F");
  EXPECT_EQ(Message(), "\"F\" is already used by down.");
  EXPECT_EQ(Text("Canvas/KeysPanel/LEFTSlot1/Label"), "D");

  // Esc cancels and leaves the screen open.
  h->Click("Canvas/KeysPanel/LEFTSlot1");
  Press("Escape");
  EXPECT_EQ(Message(), SettingsMenu::kBindCancelled);
  EXPECT_EQ(h->ActiveScene(), kSettingsScene);
  EXPECT_EQ(settings::BindingText(settings::Action::Left), "Left,D,Pad DPad Left,Pad X");

  // A free key binds, and the lane plays on it at once.
  h->Click("Canvas/KeysPanel/LEFTSlot1");
  Press("S");
  EXPECT_EQ(Message(), "LEFT now plays on S.");
  EXPECT_EQ(Text("Canvas/KeysPanel/LEFTSlot1/Label"), "S");
  EXPECT_EQ(Input::Bindings().at("S"), Key::LeftArrow);
  EXPECT_EQ(Input::Bindings().count("D"), 0u);
  // A pad slot takes a pad button.
  h->Click("Canvas/KeysPanel/LEFTSlot3");
  Press("Pad Left Shoulder");
  EXPECT_EQ(Text("Canvas/KeysPanel/LEFTSlot3/Label"), "Left Shoulder");
  EXPECT_EQ(Text("Canvas/KeysPanel/LEFTSlot2/Label"), "D-Left");

  h->Click("Canvas/KeysPanel/DoneButton");
  EXPECT_FALSE(h->Find("Canvas/KeysPanel")->activeSelf());
  Press("Escape");
  h->Frames(1);
  EXPECT_EQ(h->ActiveScene(), kMainScene) << "Esc outside binding goes back";
}

// The screen's ways to the answer given at the consent gate and to the retry key.
TEST_F(SettingsMenuTest, TheConsentAnswerAndTheRetryKeyCanBeChangedHere) {
  Start(kSettingsScene, {{keys::kGdprSet, "1"}});
  h->Frames(2);
  EXPECT_EQ(Text("Canvas/ConsentToggle/Label"), "AGREED");
  h->Click("Canvas/ConsentToggle");
  EXPECT_EQ(Text("Canvas/ConsentToggle/Label"), "DECLINED");
  EXPECT_EQ(Prefs::GetInt(keys::kConsentDeclined), 1);
  EXPECT_FALSE(AdNetwork::Get().hasUserConsent()) << "the ad service hears at once";
  h->Click("Canvas/ConsentToggle");
  EXPECT_EQ(Text("Canvas/ConsentToggle/Label"), "AGREED");
  EXPECT_FALSE(Prefs::Find(keys::kConsentDeclined).has_value());
  EXPECT_TRUE(AdNetwork::Get().hasUserConsent());
  EXPECT_EQ(Prefs::GetInt(keys::kGdprSet), 1);

  h->Click("Canvas/KeysButton");
  EXPECT_EQ(Text("Canvas/KeysPanel/RETRYSlot0/Label"), "`");
  h->Click("Canvas/KeysPanel/RETRYSlot0");
  Press("Tab");
  EXPECT_EQ(Message(), "RETRY now plays on Tab.");
  EXPECT_EQ(Input::Bindings().at("Tab"), Key::Retry);
  EXPECT_EQ(Input::Bindings().count("`"), 0u);
}

class CalibrationScreenTest : public SettingsMenuTest {
 protected:
  CalibrationMenu& menu() { return h->Get<CalibrationMenu>("CalibrationMenu"); }
  double TrackTime() { return h->Get<AudioSource>("ClickTrack").time(); }
  // Runs to the frame before the one whose track time reaches `at`: a press queued now is seen
  // in that frame.
  void RunToJustBefore(double at) {
    ASSERT_TRUE(h->RunUntil([&] { return TrackTime() + kFrame >= at - 1e-9; }, 3));
  }
  // Taps on each beat from `first` on, `lateMs` after it, by a lane key.
  void TapAlong(int first, int count, double lateMs) {
    for (int i = first; i < first + count; ++i) {
      RunToJustBefore(CalibrationMenu::kFirstBeat + i * CalibrationMenu::kBeatSeconds +
                      lateMs / 1000);
      h->Tap(i % 4);
    }
  }
  static constexpr double kFrame = 1.0 / 60;
};

TEST_F(CalibrationScreenTest, TapsAlongProposeTheAudioThenTheVisualOffset) {
  Start(kCalibrationScene);
  h->Frames(1);
  EXPECT_EQ(Text("Canvas/Step"), "STEP 1 OF 2: SOUND");
  h->Click("Canvas/StartButton");
  EXPECT_EQ(menu().phase(), CalibrationMenu::Phase::Running);
  TapAlong(0, 18, 150);
  EXPECT_NE(Text("Canvas/Taps").find("Tap 18: +150 ms"), std::string::npos) << Text("Canvas/Taps");
  ASSERT_TRUE(h->RunUntil([&] { return menu().phase() == CalibrationMenu::Phase::Done; }, 10));
  EXPECT_EQ(menu().result().goodTaps, 18);
  EXPECT_EQ(menu().result().proposedMs, 150);
  EXPECT_NE(Text("Canvas/Result").find("Proposed audio offset: +150 ms"), std::string::npos);
  h->Click("Canvas/UseButton");
  EXPECT_EQ(settings::Get(Id::AudioOffsetMs), 150);

  // The second step: silent clicks, a flashing mark; a few taps are not enough.
  h->Click("Canvas/NextButton");
  EXPECT_EQ(Text("Canvas/Step"), "STEP 2 OF 2: PICTURE");
  EXPECT_TRUE(h->Find("Canvas/Mark")->activeSelf());
  h->Click("Canvas/StartButton");
  EXPECT_FLOAT_EQ(h->Get<AudioSource>("ClickTrack").volume, 0);
  TapAlong(0, 6, 50);
  ASSERT_TRUE(h->RunUntil([&] { return menu().phase() == CalibrationMenu::Phase::Done; }, 30));
  EXPECT_EQ(menu().result().proposedMs, std::nullopt);
  EXPECT_NE(Text("Canvas/Result").find("Only 6 good taps"), std::string::npos);
  EXPECT_FALSE(h->Find("Canvas/UseButton")->activeSelf());
  EXPECT_EQ(settings::Get(Id::VisualOffsetMs), 0);

  // Again, with the screen as the drum.
  h->Click("Canvas/RetryButton");
  h->Click("Canvas/StartButton");
  for (int i = 0; i < 20; ++i) {
    RunToJustBefore(CalibrationMenu::kFirstBeat + i * CalibrationMenu::kBeatSeconds + 0.1);
    h->Click("Canvas/TapArea");
  }
  ASSERT_TRUE(h->RunUntil([&] { return menu().phase() == CalibrationMenu::Phase::Done; }, 10));
  EXPECT_EQ(menu().result().proposedMs, 100);
  h->Click("Canvas/UseButton");
  EXPECT_EQ(settings::Get(Id::VisualOffsetMs), *menu().result().proposedMs);
  h->Click("Canvas/NextButton");
  h->Frames(1);
  EXPECT_EQ(h->ActiveScene(), kSettingsScene);
}

}  // namespace
}  // namespace arrowsong

namespace arrowsong {
namespace {

TEST_F(SettingsMenuTest, HapticsNeedSomethingToBuzzAndAreOffUntilChosen) {
  // Nothing to buzz (no phone, no pad that rumbles): the row says so and stays off.
  Start(kSettingsScene);
  h->Frames(1);
  EXPECT_EQ(Text("Canvas/HapticsToggle/Label"), "OFF");
  h->Click("Canvas/HapticsToggle");
  EXPECT_EQ(Text("Canvas/HapticsToggle/Label"), "OFF");
  EXPECT_EQ(Message(), "Nothing here can buzz: this needs a phone, or a pad that rumbles.");
  EXPECT_EQ(settings::Get(Id::Haptics), 0);

  // A pad that rumbles comes: the row turns on and off, stored, and a tick is felt only on hits.
  bool padThere = true;
  int pulses = 0;
  Haptics::SetBuzzer({[&] { return padThere; }, [&](int) { ++pulses; }});
  h->Click("Canvas/HapticsToggle");
  EXPECT_EQ(Text("Canvas/HapticsToggle/Label"), "ON");
  EXPECT_EQ(settings::Get(Id::Haptics), 1);
  EXPECT_EQ(pulses, 0) << "turning it on is not a hit";
  // The pad goes away: the row shows what the game does (nothing), the choice is kept.
  padThere = false;
  h->Click("Canvas/HapticsToggle");
  EXPECT_EQ(Text("Canvas/HapticsToggle/Label"), "OFF");
  EXPECT_EQ(settings::Get(Id::Haptics), 1);
}

TEST_F(SettingsMenuTest, AboutShowsEveryLicenceFromTheDataFolderAndScrolls) {
  Start(kSettingsScene);
  h->Frames(1);
  EXPECT_EQ(Text("Canvas/AboutToggle/Label"), "LICENCES");
  EXPECT_FALSE(h->Find("Canvas/AboutPanel")->activeSelf());
  h->Click("Canvas/AboutToggle");
  ASSERT_TRUE(h->Find("Canvas/AboutPanel")->activeSelf());
  auto& text = h->Get<TextScroller>("Canvas/AboutPanel/Text");
  // The notices shipped beside the data, whole: the game's licence first, every library after.
  const std::string notices = Resources::Load<TextAsset>(SettingsMenu::kNoticesResource)->text;
  EXPECT_EQ(Text("Canvas/AboutPanel/Text/Line0"), "THIRD-PARTY NOTICES");
  std::string shown;
  for (const std::string& line : text.lines()) shown += line + " ";
  for (const char* name : {"GNU General Public License", "SDL 2", "simdjson", "SQLite",
                           "DejaVu Sans", "NanumGothic", "TimGM6mb", "Apache License"})
    EXPECT_NE(shown.find(name), std::string::npos) << name;
  // Broken to the panel's width, save a word longer than a line (a rule of "=", an address).
  for (const std::string& line : text.lines())
    if (line.find(' ') != std::string::npos)
      EXPECT_LE(line.size(), SettingsMenu::kAboutColumns) << line;
  ASSERT_GT(text.maxFirst(), 1000) << "far more than a screenful";

  // The wheel, a held key, a finger: each brings later lines into view, and none goes past the
  // ends.
  Input::QueueScroll(-1);
  h->Frames(1);
  EXPECT_EQ(text.first(), text.wheelLines);
  EXPECT_EQ(Text("Canvas/AboutPanel/Text/Line0"), text.lines()[text.wheelLines]);
  Input::QueueKey(Key::DownArrow, true);
  h->Seconds(1);
  Input::QueueKey(Key::DownArrow, false);
  h->Frames(1);
  EXPECT_NEAR(text.first(), text.wheelLines + text.keyLinesPerSecond, 3);
  for (int i = 0; i < 20; ++i) Input::QueueScroll(1);
  h->Frames(1);
  EXPECT_EQ(text.first(), 0);
  text.ScrollTo(1 << 20);
  EXPECT_EQ(text.first(), text.maxFirst());
  EXPECT_EQ(Text("Canvas/AboutPanel/Text/Line" + std::to_string(text.rows.size() - 1)),
            text.lines().back());

  // Back (Esc) closes the panel, not the screen.
  Press("Escape");
  EXPECT_FALSE(h->Find("Canvas/AboutPanel")->activeSelf());
  EXPECT_EQ(h->ActiveScene(), kSettingsScene);
}

// A licence wrapped at 72 columns reads as paragraphs on a narrower panel: its lines joined, its
// list items and blank lines kept.
TEST(TextScrollerWrap, ParagraphsWrappedForAWiderPageAreJoinedFirst) {
  const std::string wide(64, 'x');
  TextScroller scroller;
  scroller.SetText("    " + wide + "\n    and on\n\n" + wide + "\n1. an item\n" + wide +
                       "\n* a bullet\nshort\nline",
                   80);
  EXPECT_EQ(scroller.lines(),
            (std::vector<std::string>{"    " + wide + " and on", "", wide, "1. an item", wide,
                                      "* a bullet", "short", "line"}));
}

TEST(TextScrollerWrap, BreaksAtTheLastSpaceAndKeepsLongWordsWhole) {
  struct Case {
    std::string line;
    size_t width;
    std::vector<std::string> want;
  };
  const std::vector<Case> cases = {
      {"", 10, {""}},
      {"short", 10, {"short"}},
      {"exactly10!", 10, {"exactly10!"}},
      {"one two three four", 9, {"one two", "three", "four"}},
      {"a  spaced   line", 4, {"a", "spaced", "line"}},
      {"https://a.very.long.address/without/spaces and more",
       10,
       {"https://a.very.long.address/without/spaces", "and more"}},
  };
  for (const Case& c : cases) EXPECT_EQ(TextScroller::Wrap(c.line, c.width), c.want) << c.line;
}

TEST_F(SettingsMenuTest, OfflineSongsRowOnlyWhereSongsAreFetchedAndFollowsTheDownload) {
  // The desktop: every song is on the device; there is no such row.
  Start(kSettingsScene);
  EXPECT_EQ(h->Find("Canvas/DownloadToggle"), nullptr);

  SettingsMenu::SongDownload state{5, 39, false, ""};
  int started = 0;
  SettingsMenu::songDownload = [&] { return state; };
  SettingsMenu::startSongDownload = [&] {
    ++started;
    state.running = true;
  };
  Start(kSettingsScene);
  h->Frames(1);
  EXPECT_EQ(Text("Canvas/DownloadToggle/Label"), "DOWNLOAD ALL");
  h->Click("Canvas/DownloadToggle");
  EXPECT_EQ(started, 1);
  h->Frames(1);
  EXPECT_EQ(Text("Canvas/DownloadToggle/Label"), "5 / 39");
  h->Click("Canvas/DownloadToggle");
  EXPECT_EQ(started, 1) << "one download at a time";
  state.done = 20;
  h->Frames(1);
  EXPECT_EQ(Text("Canvas/DownloadToggle/Label"), "20 / 39");
  // The network goes: the row offers to try again and says why it stopped.
  state.running = false;
  state.error = "the network is down";
  h->Frames(1);
  EXPECT_EQ(Text("Canvas/DownloadToggle/Label"), "RETRY");
  EXPECT_EQ(Message(), "Not every song was fetched: the network is down");
  h->Click("Canvas/DownloadToggle");
  EXPECT_EQ(started, 2);
  state.error.clear();
  h->Frames(1);
  state = {39, 39, false, ""};
  h->Frames(1);
  EXPECT_EQ(Text("Canvas/DownloadToggle/Label"), "ALL ON DEVICE");
  EXPECT_EQ(Message(), "Every song is on this device: they all play with no network.");
  h->Click("Canvas/DownloadToggle");
  EXPECT_EQ(started, 2) << "nothing left to fetch";
}

TEST_F(SettingsMenuTest, RenderScaleRowOnlyWhereTheScreenCanScaleAndGoesThroughItsChoices) {
  Start(kSettingsScene);
  EXPECT_EQ(h->Find("Canvas/RenderScaleToggle"), nullptr) << "a window draws every pixel";

  h.reset();
  HarnessOptions o;
  o.startScene = kSettingsScene;
  auto screen = std::make_unique<ScalingScreen>();
  ScalingScreen* display = screen.get();
  display->autoChose = 50;
  o.engine.renderer = std::move(screen);
  h = std::make_unique<Harness>(std::move(o));
  h->Frames(1);
  EXPECT_EQ(display->set, 0) << "AUTO by default, told to the screen as the game starts";
  const std::string label = "Canvas/RenderScaleToggle/Label";
  EXPECT_EQ(Text(label), "AUTO 50%");
  // AUTO measures on while the screen is open; the row follows what it chose.
  display->autoChose = 33;
  h->Frames(1);
  EXPECT_EQ(Text(label), "AUTO 33%");
  for (int expected : {100, 75, 50, 0}) {
    h->Click("Canvas/RenderScaleToggle");
    EXPECT_EQ(display->set, expected);
    EXPECT_EQ(settings::Get(Id::RenderScale), expected);
    EXPECT_EQ(Text(label), expected ? std::to_string(expected) + "%" : "AUTO 33%");
  }
  EXPECT_EQ(Message(), "AUTO: fewer pixels are drawn while frames take too long.");
  // A share set by hand (`settings set render-scale 60`) is shown as it is, and goes to AUTO next.
  settings::Set(Id::RenderScale, 60);
  h->Click("Canvas/RenderScaleToggle");
  EXPECT_EQ(settings::Get(Id::RenderScale), 0);
  EXPECT_THROW(settings::Set(Id::RenderScale, 101), std::out_of_range);
}

// However many rows the screen has, each row's controls stay clear of the next row's and of
// the preview below them.
TEST_F(SettingsMenuTest, RowsNeverOverlapOneAnother) {
  SettingsMenu::songDownload = [] { return SettingsMenu::SongDownload{}; };
  SettingsMenu::startSongDownload = [] {};
  HarnessOptions o;
  o.startScene = kSettingsScene;
  o.engine.renderer = std::make_unique<ScalingScreen>();
  h = std::make_unique<Harness>(std::move(o));
  std::vector<std::pair<float, float>> spans;  // bottom, top of each row's value control
  for (const char* row :
       {"MusicPlus", "EffectsPlus", "HitSoundToggle", "HapticsToggle", "AudioOffsetPlus",
        "VisualOffsetPlus", "ScrollSpeedPlus", "GhostTappingToggle", "FullscreenToggle",
        "VsyncToggle", "ShowFpsToggle", "RenderScaleToggle", "HitErrorBarToggle", "LaneCoverPlus",
        "ConsentToggle", "DownloadToggle", "AboutToggle"}) {
    auto& rt = h->Get<RectTransform>(std::string("Canvas/") + row);
    spans.push_back(
        {rt.anchoredPosition.y - rt.sizeDelta.y / 2, rt.anchoredPosition.y + rt.sizeDelta.y / 2});
  }
  for (size_t i = 1; i < spans.size(); ++i)
    EXPECT_LT(spans[i].second, spans[i - 1].first) << "row " << i << " overlaps the one above";
  auto& preview = h->Get<RectTransform>("Canvas/Preview");
  EXPECT_LT(preview.anchoredPosition.y + preview.sizeDelta.y / 2, spans.back().first);
}

}  // namespace
}  // namespace arrowsong
