// The page's control names: the keys and pad buttons web/arrowsong_web.js reports, spelled as it
// spells them (as the desktop's SDL spells the same keys).

#include <array>
#include <charconv>

#include "platform/core/control_names.hpp"

namespace arrowsong {
namespace {

constexpr std::array<std::string_view, 15> kKeys = {
    "Left", "Right",     "Up",         "Down",        "Escape",    "Space",      "Return",      "`",
    "Tab",  "Backspace", "Left Shift", "Right Shift", "Left Ctrl", "Right Ctrl", "Keypad Enter"};
constexpr std::array<std::string_view, 15> kPadButtons = {
    "A",         "B",          "X",          "Y",           "Left Shoulder", "Right Shoulder",
    "Back",      "Start",      "Left Stick", "Right Stick", "DPad Up",       "DPad Down",
    "DPad Left", "DPad Right", "Guide"};
// The page reports the function keys F1 to F24.
constexpr unsigned kFunctionKeys = 24;

}  // namespace

std::optional<Control> BackEndKeyName(std::string_view name) {
  for (std::string_view known : kKeys)
    if (SameControlName(name, known)) return std::string(known);
  if (name.size() == 1) {
    const char c = name[0];
    if (c >= 'a' && c <= 'z') return std::string(1, static_cast<char>(c - 'a' + 'A'));
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return std::string(1, c);
  }
  if (name.size() >= 2 && (name[0] == 'F' || name[0] == 'f') && name[1] != '0') {
    unsigned n = 0;
    const char* end = name.data() + name.size();
    const auto [stop, error] = std::from_chars(name.data() + 1, end, n);
    if (error == std::errc() && stop == end && n >= 1 && n <= kFunctionKeys)
      return "F" + std::to_string(n);
  }
  return std::nullopt;
}

std::span<const std::string_view> BackEndPadButtons() { return kPadButtons; }

}  // namespace arrowsong
