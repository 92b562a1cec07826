/*
 * Decodes, checks and writes UTF-8 one code point at a time. At is the only decoder: Valid and
 * Escaped walk a text by stepping on by the length it returns. FromLegacy asks Valid whether a
 * text needs converting at all, and if so writes it anew through Append.
 */
#include "platform/core/utf8.hpp"

#include <array>

namespace arrowsong::utf8 {

// The first byte is read before any bounds check, so `at` must be less than text.size().
CodePoint At(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char c = byte(at);
  if (c < 0x80) return {c, 1};
  // 0xC0 and 0xC1 could only begin overlong two-byte forms, so refusing them here leaves just
  // lengths 3 and 4 for the overlong test below.
  const std::size_t n = c >= 0xC2 && c <= 0xDF   ? 2
                        : c >= 0xE0 && c <= 0xEF ? 3
                        : c >= 0xF0 && c <= 0xF4 ? 4
                                                 : 0;
  if (n == 0 || at + n > text.size()) return {};
  // The shift leaves the lead byte's payload bits: for E2 82 AC the mask is 0x0F, and value goes
  // 0x2, 0x82, 0x20AC.
  char32_t value = c & (0x7F >> n);
  for (std::size_t k = 1; k < n; ++k) {
    if ((byte(at + k) & 0xC0) != 0x80) return {};
    value = (value << 6) | (byte(at + k) & 0x3F);
  }
  const bool overlong = (n == 3 && value < 0x800) || (n == 4 && value < 0x10000);
  if (overlong || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) return {};
  return {value, n};
}

bool Valid(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const CodePoint cp = At(text, i);
    if (cp.value == kInvalid) return false;
    i += cp.length;
  }
  return true;
}

// `c` is not checked, so callers must pass no surrogate and nothing past U+10FFFF.
void Append(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string Escaped(std::string_view text, bool keepLines) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const CodePoint cp = At(text, i);
    const bool layout = keepLines && (cp.value == '\n' || cp.value == '\t');
    // IsControl is false for kInvalid, so without the first test a malformed byte would be copied
    // out raw.
    if (cp.value != kInvalid && (layout || !IsControl(cp.value))) {
      out.append(text.substr(i, cp.length));
      i += cp.length;
      continue;
    }
    // Each byte of it: a C1 control is two.
    const std::size_t n = cp.value == kInvalid ? 1 : cp.length;
    for (std::size_t k = 0; k < n; ++k) {
      const auto c = static_cast<unsigned char>(text[i + k]);
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
    // A malformed sequence gives up one byte and decoding resumes at the next: E2 41 becomes
    // \xe2A.
    i += n;
  }
  return out;
}

std::string FromLegacy(std::string_view text) {
  if (Valid(text)) return std::string(text);
  // Windows-1252's 0x80-0x9F; the five bytes it leaves undefined stay the C1 controls they are in
  // Latin-1.
  static constexpr std::array<char32_t, 32> kHigh = {
      0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0x8D,   0x017D, 0x8F,   0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
  std::string out;
  out.reserve(text.size() * 2);
  for (unsigned char c : text) {
    // Outside this range the byte is its own code point: 0xE9 is written as C3 A9.
    if (c >= 0x80 && c <= 0x9F)
      Append(out, kHigh[c - 0x80]);
    else
      Append(out, c);
  }
  return out;
}

}  // namespace arrowsong::utf8
