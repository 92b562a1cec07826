// The menus' sounds: the theme made like the songs (48 kHz stereo, looped at full volume, since it
// is made to the songs' loudness), a button's click, and a sound each time the keys move the focus
// to another control (none when a move finds nothing further that way).

#include <gtest/gtest.h>

#include <algorithm>

#include "../support/keys.hpp"
#include "content/game_sounds.hpp"
#include "menu_fixture.hpp"
#include "menus/audio_control.hpp"
#include "menus/settings_menu.hpp"
#include "platform/media/audio_source.hpp"

namespace arrowsong {
namespace {

class MenuSoundsTest : public MenuRun {
 protected:
  static long Count(GameSound s) {
    const std::vector<PlayedSound> p = PlayedSounds();
    return std::count_if(p.begin(), p.end(), [&](const PlayedSound& x) { return x.sound == s; });
  }
};

TEST_F(MenuSoundsTest, TheThemePlaysAsMadeAndTheFocusSoundsWhereItMoves) {
  Boot();
  auto& music = h->Get<AudioSource>("AudioCntrl");
  ASSERT_TRUE(music.clip);
  EXPECT_EQ(music.clip->sampleRate, 48000);
  EXPECT_EQ(music.clip->channels, 2);
  EXPECT_TRUE(music.loop);
  EXPECT_EQ(music.volume, 1.0f);
  EXPECT_EQ(music.group, AudioGroup::Music);
  EXPECT_TRUE(music.isPlaying());
  const auto& click = h->Get<AudioSource>("ClickAudio");
  ASSERT_TRUE(click.clip);
  EXPECT_EQ(click.clip, SoundClip(GameSound::Click));

  Open(kSettingsScene);
  ClearPlayedSounds();
  const std::string first = FocusedPath();
  PressControl(*h, "Tab");
  ASSERT_NE(FocusedPath(), first);
  EXPECT_EQ(Count(GameSound::Focus), 1);
  PressControl(*h, "Down");
  EXPECT_EQ(Count(GameSound::Focus), 2);
  // Up from the top row: nowhere to go, nothing heard.
  for (int i = 0; i < 30; ++i) PressControl(*h, "Up");
  ClearPlayedSounds();
  const std::string top = FocusedPath();
  PressControl(*h, "Up");
  EXPECT_EQ(FocusedPath(), top);
  EXPECT_EQ(Count(GameSound::Focus), 0);
}

}  // namespace
}  // namespace arrowsong
