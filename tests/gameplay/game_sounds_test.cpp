// The sounds of play: a struck note clicks (unless the player turned it off), a miss thuds, each
// started in the frame of its press, and what the mixer renders begins within a few milliseconds
// of the press's own stamp.

#include <gtest/gtest.h>

#include <cmath>

#include "content/game_sounds.hpp"
#include "content/settings.hpp"
#include "gameplay_fixture.hpp"
#include "platform/core/haptics.hpp"

namespace arrowsong::testing {
namespace {

class GameSoundsTest : public GameplayTest {
 protected:
  void SetUp() override {
    GameplayTest::SetUp();
    ClearPlayedSounds();
  }
  // A chart of its own with the built sounds beside it; the song starts.
  void Play(const std::vector<Entry>& entries, Choice c = {}) {
    WithBuiltSounds();
    OpenChart(entries, c);
    RunToStart();
  }
  std::vector<PlayedSound> Played(GameSound s) const {
    std::vector<PlayedSound> out;
    for (const PlayedSound& p : PlayedSounds())
      if (p.sound == s) out.push_back(p);
    return out;
  }
};

TEST_F(GameSoundsTest, HitsAndMissesSoundInTheFrameOfTheirPress) {
  Play({{2000, 1}, {3000, 2}, {4000, 0}});
  TapAt(1, 2.0);
  const long hitFrame = Time::frameCount;
  const double hitStamp = StampOf(2.0);
  ASSERT_EQ(Played(GameSound::Hit).size(), 1u);
  EXPECT_EQ(Played(GameSound::Hit)[0].frame, hitFrame);
  EXPECT_NEAR(Played(GameSound::Hit)[0].at, hitStamp, 1e-9);
  EXPECT_TRUE(Engine::Get().audio().mixer().IsPlaying(Played(GameSound::Hit)[0].voice));
  EXPECT_TRUE(Played(GameSound::Miss).empty());

  // A press on an empty lane is a miss, heard at once; so is a note left to go by, once.
  RunToSongTime(2.5);
  lanes().PressLane(3);
  ASSERT_EQ(Played(GameSound::Miss).size(), 1u);
  EXPECT_EQ(Played(GameSound::Miss)[0].frame, Time::frameCount);
  RunToSongTime(3.4);
  EXPECT_EQ(gm()->scorer().missedNotes, 1);
  EXPECT_EQ(Played(GameSound::Miss).size(), 2u);
  EXPECT_EQ(Played(GameSound::Hit).size(), 1u);
}

TEST_F(GameSoundsTest, TheHitSoundFollowsItsSetting) {
  for (int on : {0, 1}) {
    ClearPlayedSounds();
    Choice c;
    c.prefs = {{std::string(settings::Of(settings::Id::HitSound).key), on}};
    Play({{2000, 1}}, c);
    TapAt(1, 2.0);
    EXPECT_EQ(gm()->scorer().totalClicked, 1) << on;
    EXPECT_EQ(Played(GameSound::Hit).size(), static_cast<size_t>(on)) << on;
  }
  // Unset, the setting is on.
  EXPECT_EQ(settings::Of(settings::Id::HitSound).def, 1);
}

// The haptic tick: one pulse per hit, none for a miss or a ghost tap, and none at all unless the
// player turned it on (it is off until then).
TEST_F(GameSoundsTest, EachHitBuzzesOnceOnlyWithHapticsOn) {
  std::vector<int> pulses;
  Haptics::SetBuzzer({nullptr, [&](int ms) { pulses.push_back(ms); }});
  for (int on : {0, 1}) {
    pulses.clear();
    Choice c;
    c.prefs = {{std::string(settings::Of(settings::Id::Haptics).key), on}};
    Play({{2000, 1}, {3000, 2}}, c);
    TapAt(1, 2.0);
    RunToSongTime(2.5);
    lanes().PressLane(3);  // a press that finds no note
    TapAt(2, 3.0);
    EXPECT_EQ(gm()->scorer().totalClicked, 2) << on;
    const std::vector<int> want =
        on ? std::vector<int>{Haptics::kTickMs, Haptics::kTickMs} : std::vector<int>{};
    EXPECT_EQ(pulses, want) << on;
  }
  Haptics::SetBuzzer({});
  EXPECT_EQ(settings::Of(settings::Id::Haptics).def, 0);
}

// Through the mixer's own rendering: the first rendered frame of the hit, at a tenth of its peak,
// lies within 5 ms after the press's stamp on the device clock, here on the virtual clock.
TEST_F(GameSoundsTest, TheMixerRendersTheHitWithinFiveMillisecondsOfThePress) {
  RenderingAudioDevice* device = nullptr;
  Choice c;
  c.boot = [&](HarnessOptions& o) {
    auto d = std::make_unique<RenderingAudioDevice>();
    device = d.get();
    o.engine.audio = std::move(d);
  };
  Play({{2000, 1}}, c);
  ASSERT_NE(device, nullptr);
  RunToSongTime(2.0);
  const double stamp = StampOf(2.0);
  const size_t pressedAt = device->out.size() / 2;
  lanes().PressLaneAt(1, stamp);
  ASSERT_EQ(Played(GameSound::Hit).size(), 1u);
  h->Seconds(0.3);
  float peak = 0;
  for (size_t i = 2 * pressedAt; i < device->out.size(); ++i)
    peak = std::max(peak, std::abs(device->out[i]));
  ASSERT_GT(peak, 0.05f) << "the hit was not rendered";
  size_t onset = pressedAt;
  while (std::max(std::abs(device->out[2 * onset]), std::abs(device->out[2 * onset + 1])) <
         0.1f * peak)
    ++onset;
  const double latencyMs = 1000.0 * (device->TimeOf(static_cast<int64_t>(onset)) - stamp);
  EXPECT_GE(latencyMs, 0.0);
  EXPECT_LT(latencyMs, 5.0);
  std::printf("press to onset at the mixer: %.3f ms\n", latencyMs);
}

}  // namespace
}  // namespace arrowsong::testing
