#pragma once
// The names of the physical controls, as the back end that reports them spells them. A binding is
// only as good as its names: a mistyped key ("Lfet") would bind nothing and leave a lane dead, so
// every name a player stores is checked here first.
//
// Each back end gives its own key names and pad buttons (the desktop SDL's, the browser those its
// page reports); the game sees only the first three functions.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/core/input.hpp"

namespace arrowsong {

// The back end's own spelling of the control named `name` (matched without regard to case: "left"
// and "LEFT" are "Left", "pad dpad up" is "Pad DPad Up", "joy 03" is "Joy 3"), or nothing when no
// control has that name.
std::optional<Control> KnownControlName(std::string_view name);
// One sentence on how controls are named, for a message that refuses a name.
std::string_view ControlNamingHelp();
// True when the two names are the same apart from the case of ASCII letters.
bool SameControlName(std::string_view a, std::string_view b);

// ---- Given by each back end ----

// The back end's spelling of the keyboard key named `name` (any case), or nothing.
std::optional<Control> BackEndKeyName(std::string_view name);
// The buttons of a mapped pad, as they follow "Pad " ("A", "DPad Left").
std::span<const std::string_view> BackEndPadButtons();

}  // namespace arrowsong
