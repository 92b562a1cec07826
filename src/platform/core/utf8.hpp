#pragma once
// UTF-8, one code point at a time: reading it strictly (no overlong forms, no surrogates, nothing
// past U+10FFFF), writing it, and taking in the 8-bit text of files made before UTF-8 was usual.

#include <cstddef>
#include <string>
#include <string_view>

namespace arrowsong::utf8 {

// What stands at a place in a text: a code point and its length in bytes. A byte that starts no
// well-formed sequence reads as `kInvalid`, one byte long.
inline constexpr char32_t kInvalid = 0xFFFFFFFFu;
struct CodePoint {
  char32_t value = kInvalid;
  std::size_t length = 1;
};
CodePoint At(std::string_view text, std::size_t at);

bool Valid(std::string_view text);
void Append(std::string& out, char32_t codePoint);

// Text that is well-formed UTF-8 is returned as it is; any other is read as Windows-1252 (Latin-1
// with printable characters in 0x80-0x9F), the encoding older song packs were written in.
std::string FromLegacy(std::string_view text);

// The text with control characters (C0, DEL, C1) and bytes that are not UTF-8 written as \xNN, so
// that text from other people's files never sends a terminal raw escape sequences. With
// `keepLines`, line ends and tabs stay as they are.
std::string Escaped(std::string_view text, bool keepLines = false);

// C0 and C1 control characters and DEL.
inline bool IsControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

}  // namespace arrowsong::utf8
