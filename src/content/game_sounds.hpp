#pragma once
// The game's own sounds, made by the song build under "Sounds/": the effects of play (hit, miss),
// of the count-in, of buttons and of moving the focus, the results jingles, and the menus' theme.
//
// An effect starts at once on the effects group, in the frame that asks for it, and plays through
// a pause (a click on the pause panel, the count-in's ticks are heard while the song holds still).
// Each clip is read once and kept; a missing file is logged once and that sound stays silent,
// so sound never stops the game.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/media/audio_clip.hpp"
#include "platform/media/mixer.hpp"

namespace arrowsong {

enum class GameSound { Hit, Miss, Tick, TickLast, Click, Focus, ResultsWin, ResultsLose };

// "Sounds/Hit" and so on: the resource path of a sound.
std::string SoundPath(GameSound sound);
// What the run report calls it: "hit", "miss", "tick", "tickLast", "click", "focus",
// "resultsWin", "resultsLose".
const char* SoundName(GameSound sound);

// The clip of `sound`, or null when its file is missing or unreadable.
std::shared_ptr<const AudioClip> SoundClip(GameSound sound);
// The menus' looping theme (null when missing).
std::shared_ptr<const AudioClip> MenuThemeClip();

// Starts `sound` now; returns its voice (0 when it has no clip or no engine runs).
VoiceId PlaySound(GameSound sound);

// One sound started, for the run report and tests: the frame that started it and the audio
// device's clock then.
struct PlayedSound {
  GameSound sound;
  VoiceId voice;
  long frame;
  double at;
};
// The latest sounds started, oldest first (at most kPlayedSoundsKept).
inline constexpr std::size_t kPlayedSoundsKept = 256;
std::vector<PlayedSound> PlayedSounds();
void ClearPlayedSounds();

}  // namespace arrowsong
