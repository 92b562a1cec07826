#pragma once
// The player's settings: one table of every setting with its stored key, range and default, and
// checked reads and writes through the save store. Keys live under "settings/", a name no song can
// have (a slash is reserved in song names), so a setting never collides with a song's key.
//
// A stored value that is not a whole number in range (edited by hand, or left by an older build)
// is ignored with one warning and the default is used: a setting never stops the game.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/input.hpp"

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
  HitSound,     // 1: a struck note clicks, at the effects volume
  HitErrorBar,  // 1: the last presses' timing as ticks under the receptors
  LaneCover,    // percent: how dark the lane columns are over the stage
  Haptics,      // 1: a short buzz on each hit, where the device can buzz
  Mirror,       // 1: left and right swap, and down and up
  Shuffle,      // 1: the lanes are shuffled, anew for each song
  RenderScale,  // percent of the device's pixels a browser's canvas has; 0: chosen by frame time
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
// Removes every stored setting and binding, so each reads its default, and applies them.
void ResetAll();
// True for a stored key that holds a setting or a binding (they all live under "settings/").
bool IsSettingsKey(std::string_view key);

// A setting this screen cannot change, with the value it always has and why (a browser always
// waits for the display's refresh); nothing where the setting works.
struct Fixed {
  int value;
  std::string why;
};
std::optional<Fixed> FixedHere(Id id);
// Whether the settings screen has a row for the setting here: the render scale only where the
// screen can draw at fewer pixels than it shows (a browser's canvas).
bool Offered(Id id);
// The percent of the screen's pixels drawn now (what AUTO chose, where the setting is AUTO).
int RenderScaleNow();
// Why the screen refused to go fullscreen since the last call (a browser wants a gesture, or says
// no); the setting is stored off again, as the screen is. Nothing when it was not refused.
std::optional<std::string> TakeFullscreenRefusal();

// ---- Bindings: which physical controls play each lane, pause and retry ----
//
// Each action has slots: a lane two keys and two pad buttons, pause and retry one of each. A
// binding is stored as one text per action, its slots' controls joined by commas in slot order (""
// for an empty slot). A control plays one action only, and every lane has at least one. Controls
// go by the back end's names (platform/core/control_names.hpp), in any case: a binding stores the
// back end's own spelling.

enum class Action { Left, Down, Up, Right, Pause, Retry };

struct ActionInfo {
  Action action;
  std::string_view name;  // what `settings set keys.NAME` takes, and the screen's row
  std::string_view key;   // the stored key
  Key gameKey;            // the game key it presses
  int keySlots, padSlots;
  std::vector<std::string_view> defaults;  // keys, then pad buttons
};

std::span<const ActionInfo> Actions();
const ActionInfo& Of(Action action);
const ActionInfo* FindAction(std::string_view name);

// The controls in each slot ("" where empty): the stored ones if they are sound, else the
// defaults (with one warning).
std::vector<Control> Bound(Action action);
// Puts `control` into a slot. Refused (returns why, storing nothing) when no control has that
// name, when the control already plays another slot or action, when a key goes into a pad slot or
// a pad button into a key slot, or when it would leave a lane with nothing. The empty control
// clears the slot.
std::optional<std::string> Bind(Action action, int slot, const Control& control);
// Parses a whole action's text ("Left,D,Pad DPad Left,Pad X"), checks it as Bind would against
// the other actions, and stores it; returns why not.
std::optional<std::string> SetBindingText(Action action, const std::string& text);
std::string BindingText(Action action);
// The action whose slots hold `control`, if any.
std::optional<Action> ActionOf(const Control& control);

// ---- Applying ----

// Puts every setting into effect: volumes, bindings, window. Set, Bind and ResetAll apply what they
// change themselves; this is for start-up.
void ApplyAll();

}  // namespace arrowsong::settings
