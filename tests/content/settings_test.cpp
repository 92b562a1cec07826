// The settings table: checked writes, and stored values that are out of range or of the wrong type
// read as the default with one warning.

#include "content/settings.hpp"
#include "../support/harnesses.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

#include <unistd.h>

#include "platform/core/log.hpp"
#include "platform/data/prefs.hpp"

namespace arrowsong {
namespace {

// Checks the settings and control bindings through the preference store they are kept in. The
// tests write either through the settings calls, which check a value first, or straight into
// Prefs, which is how a bad stored value gets planted. They then read back through the settings
// calls and look at the side effects: the stored entries, the logged warnings and the live input
// map. Each test starts from reset shared state and closes the store at the end, so none depends
// on another's values.
class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetSharedState(); }
  void TearDown() override { Prefs::Close(); }
};

TEST_F(SettingsTest, EverySettingReadsItsDefaultUntilSetAndAfterAReset) {
  for (const settings::Info& info : settings::All()) {
    EXPECT_EQ(settings::Get(info.id), info.def) << info.name;
    // Compares addresses: Of and Find must hand back the table's own entry, not a copy of it.
    EXPECT_EQ(&settings::Of(info.id), &info);
    EXPECT_EQ(settings::Find(info.name), &info);
    // A song's unlock entry is stored under its plain name, and names with a slash are reserved,
    // so a slash keeps the two kinds of key apart.
    EXPECT_NE(info.key.find('/'), std::string_view::npos) << "keys must not collide with songs";
    // The upper bound is inclusive, so storing max itself must succeed.
    settings::Set(info.id, info.max);
    EXPECT_EQ(settings::Get(info.id), info.max) << info.name;
  }
  settings::ResetAll();
  for (const settings::Info& info : settings::All())
    EXPECT_EQ(settings::Get(info.id), info.def) << info.name;
  // A reset removes the stored entries instead of writing the defaults over them.
  EXPECT_TRUE(Prefs::All().empty());
  EXPECT_EQ(settings::Find("no-such-setting"), nullptr);
}

TEST_F(SettingsTest, AWriteOutOfRangeIsRefusedAndStoresNothing) {
  const auto& info = settings::Of(settings::Id::AudioOffsetMs);
  EXPECT_THROW(settings::Set(info.id, info.max + 1), std::out_of_range);
  EXPECT_THROW(settings::Set(info.id, info.min - 1), std::out_of_range);
  // The range check comes before the write, so a refused value leaves no entry behind.
  EXPECT_TRUE(Prefs::All().empty());
  settings::Set(info.id, info.min);
  EXPECT_EQ(settings::Get(info.id), -500);
}

TEST_F(SettingsTest, ABadStoredValueReadsAsTheDefaultWithOneWarning) {
  const auto& volume = settings::Of(settings::Id::MusicVolume);
  const auto& speed = settings::Of(settings::Id::ScrollSpeed);
  // Written through Prefs because settings::Set would throw on an out-of-range value.
  Prefs::SetInt(std::string(volume.key), 250);
  Prefs::SetString(std::string(speed.key), "fast");
  // Three rounds over two bad keys make six bad reads, yet only two warnings may result.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(settings::Get(volume.id), volume.def);
    EXPECT_EQ(settings::Get(speed.id), speed.def);
  }
  int warnings = 0;
  for (const auto& r : Debug::Records()) warnings += r.level == LogLevel::Warning;
  EXPECT_EQ(warnings, 2);  // once per key and run
}

TEST_F(SettingsTest, DefaultBindingsAreTheArrowsDFJKAndThePad) {
  using settings::Action;
  EXPECT_EQ(settings::BindingText(Action::Left), "Left,D,Pad DPad Left,Pad X");
  EXPECT_EQ(settings::BindingText(Action::Down), "Down,F,Pad DPad Down,Pad A");
  EXPECT_EQ(settings::BindingText(Action::Up), "Up,J,Pad DPad Up,Pad Y");
  EXPECT_EQ(settings::BindingText(Action::Right), "Right,K,Pad DPad Right,Pad B");
  EXPECT_EQ(settings::BindingText(Action::Pause), "Escape,Pad Start");
  // What the input layer is given: every slot, plus the fixed menu keys.
  settings::ApplyAll();
  EXPECT_EQ(Input::Bindings(), Input::DefaultBindings());
}

TEST_F(SettingsTest, RebindingRefusesAControlAlreadyInUse) {
  using settings::Action;
  struct Case {
    Action action;
    // For a lane, slots 0 and 1 take keys and 2 and 3 take pad buttons; pause has one of each, at
    // 0 and 1.
    int slot;
    const char* control;
    const char* refusal;  // nullptr: bound
  };
  // The rows share one state, so their order matters. Left's slot 1 goes from D to Q and back to
  // D, and up can take Escape in the last row only because the row before emptied pause's slot 0.
  const Case cases[] = {
      {Action::Left, 1, "F", "\"F\" is already used by down"},
      {Action::Up, 0, "Escape", "\"Escape\" is already used by pause"},
      {Action::Pause, 1, "Pad A", "\"Pad A\" is already used by down"},
      {Action::Left, 0, "D", "\"D\" is already used by left"},  // its own other slot
      {Action::Left, 0, "Pad B", "is a pad button; this slot takes a key"},
      {Action::Left, 2, "Q", "is a key; this slot takes a pad button"},
      {Action::Down, 0, "Return", "is kept for the menus"},
      {Action::Right, 4, "L", "right has no slot 4"},
      {Action::Left, 1, "Q", nullptr},
      {Action::Left, 1, "D", nullptr},  // freed again, so it can come back
      {Action::Down, 3, "Joy 2", nullptr},
      {Action::Down, 3, "Joy 2", nullptr},  // the same control in the same slot: nothing to do
      {Action::Pause, 0, "", nullptr},      // an emptied slot
      {Action::Up, 1, "Escape", nullptr},   // free once pause let go of it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control);
    // Kept to show that a refused bind leaves the action's whole text as it was.
    const std::string before = settings::BindingText(c.action);
    // Bind returns the reason for a refusal, or nullopt once the control is bound.
    const std::optional<std::string> why = settings::Bind(c.action, c.slot, c.control);
    if (c.refusal) {
      ASSERT_TRUE(why.has_value());
      EXPECT_NE(why->find(c.refusal), std::string::npos) << *why;
      EXPECT_EQ(settings::BindingText(c.action), before);
    } else {
      // The streamed text is evaluated only when the check fails, which is when there is a reason
      // to dereference.
      EXPECT_EQ(why, std::nullopt) << *why;
      EXPECT_EQ(settings::Bound(c.action).at(c.slot), c.control);
    }
  }
  // An emptied slot keeps its comma, so the pad button stays in slot 1.
  EXPECT_EQ(settings::BindingText(Action::Pause), ",Pad Start");
  EXPECT_EQ(settings::BindingText(Action::Up), "Up,Escape,Pad DPad Up,Pad Y");
  EXPECT_EQ(settings::ActionOf("Escape"), Action::Up);
  // Q held left's slot 1 only until D replaced it, so it belongs to no action now.
  EXPECT_EQ(settings::ActionOf("Q"), std::nullopt);
  // Applied at once: Escape now plays the up lane.
  EXPECT_EQ(Input::Bindings().at("Escape"), Key::UpArrow);
  EXPECT_EQ(Input::Bindings().count("Q"), 0u);

  // A whole action as text (the command line), checked the same way.
  EXPECT_NE(settings::SetBindingText(Action::Right, "Right,F,,"), std::nullopt);
  // A lane's text must name all four slots; one entry is too few.
  EXPECT_NE(settings::SetBindingText(Action::Right, "Right"), std::nullopt);
  // Blanks around a name are dropped and an empty last slot is accepted, as the text read back
  // shows.
  EXPECT_EQ(settings::SetBindingText(Action::Right, "Right, L ,Pad DPad Right,"), std::nullopt);
  EXPECT_EQ(settings::BindingText(Action::Right), "Right,L,Pad DPad Right,");

  settings::ResetAll();
  EXPECT_TRUE(Prefs::All().empty());
  EXPECT_EQ(settings::BindingText(Action::Up), "Up,J,Pad DPad Up,Pad Y");
  // The reset reaches the input map too, without a call to ApplyAll here.
  EXPECT_EQ(Input::Bindings(), Input::DefaultBindings());
}

TEST_F(SettingsTest, ABadStoredBindingReadsAsTheDefaultsWithOneWarning) {
  using settings::Action;
  Prefs::SetString(std::string(settings::Of(Action::Up).key), "Up");  // too few slots
  Prefs::SetInt(std::string(settings::Of(Action::Right).key), 7);     // not a text
  // Well formed and equal to down's default, so it must not add to the two warnings expected
  // below.
  Prefs::SetString(std::string(settings::Of(Action::Down).key), "Down,F,Pad DPad Down,Pad A");
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(settings::BindingText(Action::Up), "Up,J,Pad DPad Up,Pad Y");
    EXPECT_EQ(settings::BindingText(Action::Right), "Right,K,Pad DPad Right,Pad B");
  }
  int warnings = 0;
  for (const auto& r : Debug::Records()) warnings += r.level == LogLevel::Warning;
  EXPECT_EQ(warnings, 2);
  // A stored binding that clashes with an earlier action's (edited by hand) falls back too.
  Prefs::SetString(std::string(settings::Of(Action::Pause).key), "D,Pad Start");
  // D is already left's second key, so the stored pause text is rejected.
  EXPECT_EQ(settings::BindingText(Action::Pause), "Escape,Pad Start");
}

TEST_F(SettingsTest, SettingsAndBindingsSurviveARestart) {
  // The process id keeps test runs going on at the same time out of each other's directory.
  const auto dir =
      std::filesystem::temp_directory_path() / ("arrowsong_settings_" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  Prefs::Close();
  Prefs::OpenFile(Prefs::StoreFileIn(dir));
  settings::Set(settings::Id::MusicVolume, 35);
  settings::Set(settings::Id::AudioOffsetMs, -123);
  settings::Set(settings::Id::GhostTapping, 1);
  ASSERT_EQ(settings::Bind(settings::Action::Down, 1, "S"), std::nullopt);
  // Closing and reopening the same file stands in for a restart.
  Prefs::Close();

  Prefs::OpenFile(Prefs::StoreFileIn(dir));
  EXPECT_EQ(settings::Get(settings::Id::MusicVolume), 35);
  EXPECT_EQ(settings::Get(settings::Id::AudioOffsetMs), -123);
  EXPECT_EQ(settings::Get(settings::Id::GhostTapping), 1);
  // Only slot 1 was rebound; the other three still read as their defaults.
  EXPECT_EQ(settings::BindingText(settings::Action::Down), "Down,S,Pad DPad Down,Pad A");
  Prefs::Close();
  std::filesystem::remove_all(dir);
  // Leaves an in-memory store open for TearDown to close, now that the file is gone.
  Prefs::OpenMemory();
}

}  // namespace
}  // namespace arrowsong
