#pragma once
// The player's settings: one table of every setting with its stored key, range and default, and
// checked reads and writes through the save store. Keys live under "settings/", a name no song can
// have (a slash is reserved in song names), so a setting never collides with a song's key.
//
// A stored value that is not a whole number in range (edited by hand, or left by an older build)
// is ignored with one warning and the default is used: a setting never stops the game.

#include <span>
#include <string>
#include <string_view>

namespace arrowsong::settings {

enum class Id {
  MusicVolume,     // percent
  EffectsVolume,   // percent
  AudioOffsetMs,   // added to the song clock: positive when the sound reaches the ear late
  VisualOffsetMs,  // added to where notes are drawn: positive when the display shows late
  ScrollSpeed,     // tenths of the base fall speed: 10 is 1.0x
  GhostTapping,    // 1: a press with no note in its window costs nothing
  Fullscreen,
  Vsync,
  ShowFps,
};

struct Info {
  Id id;
  std::string_view name;  // what `settings set` takes
  std::string_view key;   // the stored key
  int min, max, def;
  std::string_view help;
};

std::span<const Info> All();
const Info& Of(Id id);
// The setting named `name`, or nullptr.
const Info* Find(std::string_view name);

// The stored value if it is a whole number in range, else the default (with one warning per key
// and run).
int Get(Id id);
// Stores `value`; throws std::out_of_range naming the setting and its range when it is outside.
void Set(Id id, int value);
// Removes every stored setting, so each reads its default.
void ResetAll();

}  // namespace arrowsong::settings
