// The sounds over a song: the count-in ticks each number, the last one apart, and is heard while
// the pause still holds the music; the results open with their jingle; the panels' buttons click.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "content/game_sounds.hpp"
#include "platform/media/audio_source.hpp"
#include "screens_fixture.hpp"

namespace arrowsong::testing {
namespace {

using namespace ui_paths;

class ScreenSoundsTest : public ScreensTest {
 protected:
  void SetUp() override {
    ScreensTest::SetUp();
    ClearPlayedSounds();
    WithBuiltSounds();
  }
  void TearDown() override {
    AudioListener::SetVolume(1);
    ScreensTest::TearDown();
  }
  static std::vector<GameSound> Sounds() {
    std::vector<GameSound> out;
    for (const PlayedSound& p : PlayedSounds()) out.push_back(p.sound);
    return out;
  }
  static float PeakOf(const std::vector<float>& out, size_t fromFrame) {
    float peak = 0;
    for (size_t i = 2 * fromFrame; i < out.size(); ++i) peak = std::max(peak, std::abs(out[i]));
    return peak;
  }
};

TEST_F(ScreenSoundsTest, TheCountInTicksEachNumberAndIsHeardWhileTheSongHolds) {
  RenderingAudioDevice* device = nullptr;
  Choice c;
  c.boot = [&](HarnessOptions& o) {
    auto d = std::make_unique<RenderingAudioDevice>();
    device = d.get();
    o.engine.audio = std::move(d);
  };
  OpenWithAds(c);
  RunToStart();
  RunToSongTime(1.0);
  h->Click(kPause);
  h->Seconds(1);
  ClearPlayedSounds();
  size_t from = device->out.size() / 2;
  EXPECT_LT(PeakOf(device->out, from), 1e-6f) << "the pause is silent";

  h->Click(kResume);
  EXPECT_EQ(Sounds(), std::vector<GameSound>{GameSound::Click});
  // Each number ticks in the frame it shows: after every frame, one tick per number shown.
  std::vector<std::string> shown;
  for (int frame = 0; gm()->flow().stopped; ++frame) {
    ASSERT_LT(frame, 180) << "the count-in never ended";
    h->Frames(1);
    const Text& t = *ui().countInText;
    if (t.gameObject()->activeInHierarchy() && (shown.empty() || shown.back() != t.text))
      shown.push_back(t.text);
    const std::vector<GameSound> s = Sounds();
    ASSERT_EQ(s.size(), shown.size() + 1)
        << "after \"" << (shown.empty() ? "" : shown.back()) << "\"";
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"3", "2", "1"}));
  EXPECT_EQ(Sounds(), (std::vector<GameSound>{GameSound::Click, GameSound::Tick, GameSound::Tick,
                                              GameSound::TickLast}));

  // While it counts the music is still held and the listener muted, yet the ticks are rendered.
  h->Click(kPause);
  h->Seconds(1);
  from = device->out.size() / 2;
  h->Click(kResume);
  ASSERT_TRUE(h->RunUntil([&] { return ui().countInText->text == "2"; }, 2));
  EXPECT_TRUE(AudioListener::pause());
  EXPECT_EQ(AudioListener::volume(), 0);
  h->Frames(3);
  EXPECT_GT(PeakOf(device->out, from), 0.05f);
}

TEST_F(ScreenSoundsTest, EachResultOpensWithItsJingle) {
  struct Case {
    float bar;
    GameSound jingle;
    const char* panel;
  };
  for (const Case& c : {Case{0.2f, GameSound::ResultsWin, kWinPanel},
                        Case{0.9f, GameSound::ResultsLose, kLosePanel}}) {
    ClearPlayedSounds();
    OpenWithAds(Choice{});
    RunToStart();
    EndSong(c.bar);
    ASSERT_TRUE(h->RunUntil([&] { return Active(c.panel); }, 3)) << c.panel;
    const std::vector<GameSound> s = Sounds();
    EXPECT_EQ(std::count(s.begin(), s.end(), c.jingle), 1) << c.panel;
    EXPECT_EQ(std::count(s.begin(), s.end(),
                         c.jingle == GameSound::ResultsWin ? GameSound::ResultsLose
                                                           : GameSound::ResultsWin),
              0)
        << c.panel;
  }
}

}  // namespace
}  // namespace arrowsong::testing
