/*
 * Keeps the player's settings and control bindings in Prefs and hands those with an immediate
 * effect to the audio, the window and the input. Get and Bound go to the store on each call and
 * fall back to defaults when what they find can't be used. Set checks a value, stores it and then
 * applies it; binding changes go through Store, which lets Check refuse them before anything is
 * written and then rebuilds the whole input table. ApplyAll pushes the stored state at start-up
 * and needs the engine to exist for the audio and window part.
 */
#include "content/settings.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>

#include "platform/core/control_names.hpp"
#include "platform/core/display_controls.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/haptics.hpp"
#include "platform/core/log.hpp"
#include "platform/data/prefs.hpp"
#include "platform/media/audio_source.hpp"

namespace arrowsong::settings {
namespace {

// Every setting's and binding's stored key starts so.
constexpr std::string_view kKeyPrefix = "settings/";

// Of(Id) uses the enum value as an index, so the rows must stand in the order of Id. The three
// numbers are the least, the greatest and the default value. Each key has to begin with
// kKeyPrefix, or IsSettingsKey won't know it.
constexpr std::array<Info, 16> kAll = {{
    {Id::MusicVolume, "music-volume", "settings/musicVolume", 0, 100, 100, "music volume, percent"},
    {Id::EffectsVolume, "effects-volume", "settings/effectsVolume", 0, 100, 100,
     "effects volume, percent"},
    {Id::AudioOffsetMs, "audio-offset", "settings/audioOffsetMs", -500, 500, 0,
     "audio offset in ms (positive: the sound is heard late)"},
    {Id::VisualOffsetMs, "visual-offset", "settings/visualOffsetMs", -500, 500, 0,
     "visual offset in ms (positive: the display shows late)"},
    {Id::ScrollSpeed, "scroll-speed", "settings/scrollSpeed", 5, 40, 10,
     "fall speed in tenths of the base speed (10 = 1.0x)"},
    {Id::GhostTapping, "ghost-tapping", "settings/ghostTapping", 0, 1, 0,
     "1: a press on an empty lane is not a miss"},
    {Id::Fullscreen, "fullscreen", "settings/fullscreen", 0, 1, 0, "1: start in fullscreen"},
    {Id::Vsync, "vsync", "settings/vsync", 0, 1, 1, "1: wait for the display's refresh"},
    {Id::ShowFps, "show-fps", "settings/showFps", 0, 1, 0, "1: show the frame rate"},
    {Id::HitSound, "hit-sound", "settings/hitSound", 0, 1, 1, "1: a struck note clicks"},
    {Id::HitErrorBar, "hit-error-bar", "settings/hitErrorBar", 0, 1, 1,
     "1: show the last presses' timing under the receptors"},
    {Id::LaneCover, "lane-cover", "settings/laneCover", 0, 100, 60,
     "lane column darkness over the stage, percent"},
    {Id::Haptics, "haptics", "settings/haptics", 0, 1, 0,
     "1: a short buzz on each hit, where the phone or pad can"},
    {Id::Mirror, "mirror", "settings/mirror", 0, 1, 0,
     "1: notes of the left lane fall in the right one, down in up, and back"},
    {Id::Shuffle, "shuffle", "settings/shuffle", 0, 1, 0,
     "1: the lanes are shuffled, a new order for each song (kept in its replay)"},
    {Id::RenderScale, "render-scale", "settings/renderScale", 0, 100, 0,
     "percent of the screen's pixels a browser draws (never under one per CSS pixel); 0: chosen "
     "by measured frame time"},
}};

// insert tells whether the key was new, so this returns true once a run for each key. The set
// keeps views and not copies: pass keys from the static tables, whose text outlives it.
bool FirstWarning(std::string_view key) {
  static std::mutex mutex;
  static std::set<std::string_view> warned;
  std::lock_guard lock(mutex);
  return warned.insert(key).second;
}

void WarnOnce(const Info& info, const std::string& why) {
  if (!FirstWarning(info.key)) return;
  Debug::LogWarning("setting " + std::string(info.name) + ": " + why + "; using the default " +
                    std::to_string(info.def));
}

// The fixed keys no binding moves: confirming, the window's fullscreen key.
const std::map<Control, Key> kFixedControls = {
    {"Space", Key::Space},
    {"Return", Key::Return},
    {"Keypad Enter", Key::Return},
    {"F11", Key::F11},
};

// Indexed by Action as kAll is by Id, and the order has a second use: of two actions wanting one
// control, the earlier wins. Defaults list the key slots first, then the pad slots, and must have
// exactly keySlots + padSlots names.
const std::array<ActionInfo, 6> kActions = {{
    {Action::Left,
     "left",
     "settings/keys/left",
     Key::LeftArrow,
     2,
     2,
     {"Left", "D", "Pad DPad Left", "Pad X"}},
    {Action::Down,
     "down",
     "settings/keys/down",
     Key::DownArrow,
     2,
     2,
     {"Down", "F", "Pad DPad Down", "Pad A"}},
    {Action::Up, "up", "settings/keys/up", Key::UpArrow, 2, 2, {"Up", "J", "Pad DPad Up", "Pad Y"}},
    {Action::Right,
     "right",
     "settings/keys/right",
     Key::RightArrow,
     2,
     2,
     {"Right", "K", "Pad DPad Right", "Pad B"}},
    {Action::Pause, "pause", "settings/keys/pause", Key::Escape, 1, 1, {"Escape", "Pad Start"}},
    // "`" is SDL's name for the key left of 1 (grave, backquote). No pad button until one is
    // chosen.
    {Action::Retry, "retry", "settings/keys/retry", Key::Retry, 1, 1, {"`", ""}},
}};

std::vector<Control> Defaults(const ActionInfo& a) {
  return {a.defaults.begin(), a.defaults.end()};
}

// A part's position is its slot, so empty parts are kept: "Left,,Pad A" gives "Left", "" and "Pad
// A", and an empty text gives one empty part.
std::vector<Control> Split(const std::string& text) {
  std::vector<Control> parts;
  size_t start = 0;
  while (true) {
    const size_t comma = text.find(',', start);
    std::string part = text.substr(start, comma == std::string::npos ? comma : comma - start);
    // Names carry inner spaces ("Pad A"); spaces around a comma are not part of them.
    const size_t b = part.find_first_not_of(' '), e = part.find_last_not_of(' ');
    parts.push_back(b == std::string::npos ? "" : part.substr(b, e - b + 1));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return parts;
}

// An empty slot still gets its comma: the defaults of retry become "`,", which Split reads back as
// two slots.
std::string Join(const std::vector<Control>& controls) {
  std::string text;
  for (size_t i = 0; i < controls.size(); ++i) text += (i ? "," : "") + controls[i];
  return text;
}

bool IsPadSlot(const ActionInfo& a, int slot) { return slot >= a.keySlots; }

// Relies on the four lanes being the first values of Action.
bool IsLane(Action action) { return action <= Action::Right; }

bool Holds(const std::vector<Control>& slots, const Control& control) {
  return std::any_of(slots.begin(), slots.end(),
                     [&](const Control& c) { return SameControlName(c, control); });
}

// Why `controls` cannot be `a`'s slots, given the other actions' current bindings. When they can,
// each control is left in the back end's own spelling ("left" becomes "Left").
std::optional<std::string> Check(const ActionInfo& a, std::vector<Control>& controls,
                                 const std::map<Action, std::vector<Control>>& others) {
  if (static_cast<int>(controls.size()) != a.keySlots + a.padSlots)
    return std::string(a.name) + " takes " + std::to_string(a.keySlots) + " keys and " +
           std::to_string(a.padSlots) + " pad buttons";
  // Runs before the other checks because the lookup in kFixedControls is exact: it needs the
  // spelling KnownControlName gives.
  for (Control& c : controls) {
    if (c.empty()) continue;
    const std::optional<Control> known = KnownControlName(c);
    if (!known)
      return "\"" + c + "\" is not the name of a key or pad button; " +
             std::string(ControlNamingHelp());
    c = *known;
  }
  // A lane nothing plays would leave its notes unplayable.
  if (IsLane(a.action) &&
      std::all_of(controls.begin(), controls.end(), [](const Control& c) { return c.empty(); }))
    return std::string(a.name) + " has no key or pad button; a lane needs at least one";
  for (size_t i = 0; i < controls.size(); ++i) {
    const Control& c = controls[i];
    if (c.empty()) continue;
    const bool padSlot = IsPadSlot(a, static_cast<int>(i));
    if (padSlot && !IsPadControl(c)) return "\"" + c + "\" is a key; this slot takes a pad button";
    if (!padSlot && IsPadControl(c)) return "\"" + c + "\" is a pad button; this slot takes a key";
    if (kFixedControls.count(c)) return "\"" + c + "\" is kept for the menus";
    for (size_t j = 0; j < i; ++j)
      if (SameControlName(controls[j], c))
        return "\"" + c + "\" is already used by " + std::string(a.name);
    for (const auto& [other, slots] : others)
      if (other != a.action && Holds(slots, c))
        return "\"" + c + "\" is already used by " + std::string(Of(other).name);
  }
  return std::nullopt;
}

// The controls each action holds, read without checking against each other.
std::vector<Control> Stored(const ActionInfo& a) {
  const std::optional<PrefValue> stored = Prefs::Find(std::string(a.key));
  if (!stored) return Defaults(a);
  const std::string* text = std::get_if<std::string>(&*stored);
  std::vector<Control> parts = text ? Split(*text) : std::vector<Control>{};
  if (!text || static_cast<int>(parts.size()) != a.keySlots + a.padSlots) {
    if (FirstWarning(a.key))
      Debug::LogWarning("binding " + std::string(a.name) +
                        ": the stored value is not a list of its controls; using the defaults");
    return Defaults(a);
  }
  return parts;
}

std::map<Action, std::vector<Control>> AllStored() {
  std::map<Action, std::vector<Control>> all;
  for (const ActionInfo& a : kActions) all[a.action] = Stored(a);
  return all;
}

void ApplyBindings() {
  // Builds the whole table anew, so controls no longer bound drop out of it. emplace doesn't
  // replace an entry, so the fixed controls win over bindings, and an earlier action over a later
  // one whose defaults name the same control. Several controls may lead to one game key: "Left"
  // and "D" both give Key::LeftArrow by default.
  std::map<Control, Key> bindings = kFixedControls;
  for (const ActionInfo& a : kActions)
    for (const Control& c : Bound(a.action))
      if (!c.empty()) bindings.emplace(c, a.gameKey);
  Input::SetBindings(std::move(bindings));
}

// Null without an engine, or when the renderer has no such controls; callers must check.
DisplayControls* Display() {
  return Engine::Exists() ? dynamic_cast<DisplayControls*>(Engine::Get().renderer()) : nullptr;
}

// At start-up a setting that is off leaves the window as the command line opened it.
void Apply(Id id, bool startUp = false) {
  // Without an engine there is nothing to push to; the value waits in the store until ApplyAll.
  if (Engine::Exists()) {
    DisplayControls* window = Display();
    switch (id) {
      case Id::MusicVolume:
        AudioListener::SetGroupVolume(AudioGroup::Music, Get(id) / 100.0f);
        break;
      case Id::EffectsVolume:
        AudioListener::SetGroupVolume(AudioGroup::Effects, Get(id) / 100.0f);
        break;
      case Id::Fullscreen:
        if (window && window->IsFullscreen() != (Get(id) != 0) && !(startUp && Get(id) == 0))
          window->SetFullscreen(Get(id) != 0);
        break;
      case Id::Vsync:
        if (window) window->SetVsync(Get(id) != 0);
        break;
      case Id::ShowFps:
        if (window) window->SetShowFrameRate(Get(id) != 0);
        break;
      case Id::RenderScale:
        if (window) window->SetRenderScale(Get(id));
        break;
      default: break;
    }
  }
}

}  // namespace

std::span<const Info> All() { return kAll; }

// Neither Get nor Set asks this: the stored value stays as it is, and a caller that wants the
// value in force has to ask here.
std::optional<Fixed> FixedHere(Id id) {
  const DisplayControls* display = Display();
  if (id == Id::Vsync && display && !display->CanSwitchVsync())
    return Fixed{1, "The browser always waits for the display's refresh."};
  if (id == Id::Haptics && !Haptics::Available())
    return Fixed{0, "Nothing here can buzz: this needs a phone, or a pad that rumbles."};
  return std::nullopt;
}

bool Offered(Id id) {
  if (id != Id::RenderScale) return true;
  const DisplayControls* display = Display();
  return display && display->CanScaleRender();
}

int RenderScaleNow() {
  const DisplayControls* display = Display();
  return display ? display->renderScale() : 100;
}

std::optional<std::string> TakeFullscreenRefusal() {
  DisplayControls* display = Display();
  std::string why = display ? display->TakeFullscreenRefusal() : "";
  if (why.empty()) return std::nullopt;
  // The row says what the screen does: off, since it did not go fullscreen.
  const Info& info = Of(Id::Fullscreen);
  // Written straight to the store: Set would also run Apply and call on the window again.
  Prefs::SetInt(std::string(info.key), 0);
  return why;
}

const Info& Of(Id id) { return kAll.at(static_cast<size_t>(id)); }

const Info* Find(std::string_view name) {
  for (const Info& info : kAll)
    if (info.name == name) return &info;
  return nullptr;
}

// Read from the store on each call, with no cached copy. A bad value is neither corrected nor
// clamped: a scroll speed of 50 reads as the default 10, not as the limit 40, and stays in the
// store until Set or ResetAll.
int Get(Id id) {
  const Info& info = Of(id);
  const std::optional<PrefValue> stored = Prefs::Find(std::string(info.key));
  if (!stored) return info.def;
  const int* v = std::get_if<int>(&*stored);
  if (!v) {
    WarnOnce(info, "the stored value is not a whole number");
    return info.def;
  }
  if (*v < info.min || *v > info.max) {
    WarnOnce(info, "the stored value " + std::to_string(*v) + " is out of range");
    return info.def;
  }
  return *v;
}

void Set(Id id, int value) {
  const Info& info = Of(id);
  if (value < info.min || value > info.max)
    throw std::out_of_range(std::string(info.name) + " must be from " + std::to_string(info.min) +
                            " to " + std::to_string(info.max));
  Prefs::SetInt(std::string(info.key), value);
  Apply(id);
}

// Deletes the keys before applying anything, because Apply and ApplyBindings read back through the
// store, and a binding is judged against the stored lists of the actions before it. Apply runs
// without `startUp`, so a fullscreen window goes back to windowed.
void ResetAll() {
  for (const Info& info : kAll) Prefs::DeleteKey(std::string(info.key));
  for (const ActionInfo& a : kActions) Prefs::DeleteKey(std::string(a.key));
  for (const Info& info : kAll) Apply(info.id);
  ApplyBindings();
}

bool IsSettingsKey(std::string_view key) { return key.starts_with(kKeyPrefix); }

std::span<const ActionInfo> Actions() { return kActions; }

const ActionInfo& Of(Action action) { return kActions.at(static_cast<size_t>(action)); }

const ActionInfo* FindAction(std::string_view name) {
  for (const ActionInfo& a : kActions)
    if (a.name == name) return &a;
  return nullptr;
}

// One bad or clashing control drops the action's whole stored list, not just that slot: if up and
// retry both store "U", up comes first and keeps it, and retry gets its defaults. The defaults are
// returned without a check of their own.
std::vector<Control> Bound(Action action) {
  const ActionInfo& a = Of(action);
  std::vector<Control> controls = Stored(a);
  std::map<Action, std::vector<Control>> others = AllStored();
  // Checked against the actions before it only, so of two clashing actions the first keeps its
  // stored controls.
  for (auto it = others.begin(); it != others.end();)
    it = it->first >= action ? others.erase(it) : std::next(it);
  if (std::optional<std::string> why = Check(a, controls, others)) {
    if (FirstWarning(a.key))
      Debug::LogWarning("binding " + std::string(a.name) + ": " + *why + "; using the defaults");
    return Defaults(a);
  }
  return controls;
}

std::string BindingText(Action action) { return Join(Bound(action)); }

std::optional<Action> ActionOf(const Control& control) {
  // Some slots are empty, such as retry's pad slot by default, and an empty name must not match
  // them.
  if (control.empty()) return std::nullopt;
  for (const ActionInfo& a : kActions) {
    if (Holds(Bound(a.action), control)) return a.action;
  }
  return std::nullopt;
}

namespace {

// Checks against the bindings in force of the actions before and after this one, where Bound looks
// at the earlier ones alone; otherwise a new binding could take a later action's control and push
// that action to its defaults. On refusal it returns the reason and stores nothing.
std::optional<std::string> Store(const ActionInfo& a, std::vector<Control> controls) {
  std::map<Action, std::vector<Control>> others;
  for (const ActionInfo& o : kActions)
    if (o.action != a.action) others[o.action] = Bound(o.action);
  if (std::optional<std::string> why = Check(a, controls, others)) return why;
  // Check has put `controls` into the back end's spelling, so that is what gets saved.
  Prefs::SetString(std::string(a.key), Join(controls));
  ApplyBindings();
  return std::nullopt;
}

}  // namespace

// Starts from Bound, not from the raw stored text, so a change to one slot also saves the others
// as they are in force. An empty control clears the slot, unless it was a lane's last one.
std::optional<std::string> Bind(Action action, int slot, const Control& control) {
  const ActionInfo& a = Of(action);
  if (slot < 0 || slot >= a.keySlots + a.padSlots)
    return std::string(a.name) + " has no slot " + std::to_string(slot);
  std::vector<Control> controls = Bound(action);
  if (controls[slot] == control) return std::nullopt;
  controls[slot] = control;
  return Store(a, controls);
}

std::optional<std::string> SetBindingText(Action action, const std::string& text) {
  return Store(Of(action), Split(text));
}

void ApplyAll() {
  // Before the engine exists these calls do nothing, and just the bindings below are handed over.
  for (const Info& info : kAll) Apply(info.id, true);
  ApplyBindings();
}

}  // namespace arrowsong::settings
