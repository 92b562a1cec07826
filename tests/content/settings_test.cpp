// The settings table: checked writes, and stored values that are out of range or of the wrong type
// read as the default with one warning.

#include "content/settings.hpp"
#include "../support/harnesses.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/core/log.hpp"
#include "platform/data/prefs.hpp"

namespace arrowsong {
namespace {

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetSharedState(); }
  void TearDown() override { Prefs::Close(); }
};

TEST_F(SettingsTest, EverySettingReadsItsDefaultUntilSetAndAfterAReset) {
  for (const settings::Info& info : settings::All()) {
    EXPECT_EQ(settings::Get(info.id), info.def) << info.name;
    EXPECT_EQ(&settings::Of(info.id), &info);
    EXPECT_EQ(settings::Find(info.name), &info);
    EXPECT_NE(info.key.find('/'), std::string_view::npos) << "keys must not collide with songs";
    settings::Set(info.id, info.max);
    EXPECT_EQ(settings::Get(info.id), info.max) << info.name;
  }
  settings::ResetAll();
  for (const settings::Info& info : settings::All())
    EXPECT_EQ(settings::Get(info.id), info.def) << info.name;
  EXPECT_TRUE(Prefs::All().empty());
  EXPECT_EQ(settings::Find("no-such-setting"), nullptr);
}

TEST_F(SettingsTest, AWriteOutOfRangeIsRefusedAndStoresNothing) {
  const auto& info = settings::Of(settings::Id::AudioOffsetMs);
  EXPECT_THROW(settings::Set(info.id, info.max + 1), std::out_of_range);
  EXPECT_THROW(settings::Set(info.id, info.min - 1), std::out_of_range);
  EXPECT_TRUE(Prefs::All().empty());
  settings::Set(info.id, info.min);
  EXPECT_EQ(settings::Get(info.id), -500);
}

TEST_F(SettingsTest, ABadStoredValueReadsAsTheDefaultWithOneWarning) {
  const auto& volume = settings::Of(settings::Id::MusicVolume);
  const auto& speed = settings::Of(settings::Id::ScrollSpeed);
  Prefs::SetInt(std::string(volume.key), 250);
  Prefs::SetString(std::string(speed.key), "fast");
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(settings::Get(volume.id), volume.def);
    EXPECT_EQ(settings::Get(speed.id), speed.def);
  }
  int warnings = 0;
  for (const auto& r : Debug::Records()) warnings += r.level == LogLevel::Warning;
  EXPECT_EQ(warnings, 2);  // once per key and run
}

}  // namespace
}  // namespace arrowsong
