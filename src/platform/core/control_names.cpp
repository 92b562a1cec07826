/*
 * Turns a typed control name into the back end's own spelling, or nothing. KnownControlName tries
 * the pad prefix, then the joy prefix, and otherwise asks for a keyboard key; a name that has
 * either prefix never falls through to the keys.
 */
#include "platform/core/control_names.hpp"

#include <algorithm>
#include <charconv>

namespace arrowsong {
namespace {

// A pad without a known layout numbers its buttons with one byte.
constexpr unsigned kMaxJoyButton = 255;

// What remains of `name` after `prefix` (matched without regard to case), or nothing.
std::optional<std::string_view> After(std::string_view name, std::string_view prefix) {
  // The length is tested first, so a name shorter than the prefix is turned away before the
  // comparison.
  if (name.size() < prefix.size() || !SameControlName(name.substr(0, prefix.size()), prefix))
    return std::nullopt;
  return name.substr(prefix.size());
}

}  // namespace

bool SameControlName(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  // The sizes must match before std::equal runs, as it reads as many characters of b as a has.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [&](char x, char y) { return lower(x) == lower(y); });
}

std::optional<Control> KnownControlName(std::string_view name) {
  if (name.empty()) return std::nullopt;
  if (const auto button = After(name, kPadPrefix)) {
    for (std::string_view known : BackEndPadButtons())
      if (SameControlName(*button, known)) return std::string(kPadPrefix) + std::string(known);
    return std::nullopt;
  }
  if (const auto number = After(name, kJoyPrefix)) {
    unsigned value = 0;
    const char* end = number->data() + number->size();
    const auto [stop, error] = std::from_chars(number->data(), end, value);
    // Parsing stops at the first character that is no digit, so "3x" fails on stop != end, "-1" on
    // the error and "300" on the limit.
    if (number->empty() || error != std::errc() || stop != end || value > kMaxJoyButton)
      return std::nullopt;
    return std::string(kJoyPrefix) + std::to_string(value);
  }
  return BackEndKeyName(name);
}

std::string_view ControlNamingHelp() {
  return "keys go by the names SDL gives them (Left, Down, A, 7, F5, Space, Left Shift, `), pad "
         "buttons by \"Pad \" and the button (Pad A, Pad DPad Left, Pad Start), and the buttons "
         "of a pad with no known layout by \"Joy \" and a number (Joy 3)";
}

}  // namespace arrowsong
