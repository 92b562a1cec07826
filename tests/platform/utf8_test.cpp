// UTF-8 read strictly, older 8-bit text taken in as Windows-1252, and text escaped for a terminal.

#include "platform/core/utf8.hpp"

#include <gtest/gtest.h>

namespace arrowsong {
namespace {

TEST(Utf8, ReadsStrictlyTakesInWindows1252AndEscapesControls) {
  const struct {
    std::string text;
    bool valid;
    std::string fromLegacy, escaped, escapedKeepingLines;
  } cases[] = {
      {"plain", true, "plain", "plain", "plain"},
      {"\xe5\xa4\x9c \xce\xa6", true, "\xe5\xa4\x9c \xce\xa6", "\xe5\xa4\x9c \xce\xa6",
       "\xe5\xa4\x9c \xce\xa6"},
      // Latin-1 and Windows-1252's own 0x80-0x9F.
      {"Caf\xe9 \x93q\x94 \x80", false, "Caf\xc3\xa9 \xe2\x80\x9cq\xe2\x80\x9d \xe2\x82\xac",
       "Caf\\xe9 \\x93q\\x94 \\x80", "Caf\\xe9 \\x93q\\x94 \\x80"},
      {"\x1b]2;x\x07", true, "\x1b]2;x\x07", "\\x1b]2;x\\x07", "\\x1b]2;x\\x07"},
      {"a\nb\tc\x7f", true, "a\nb\tc\x7f", "a\\x0ab\\x09c\\x7f", "a\nb\tc\\x7f"},
      // U+009B, a C1 control that some terminals take as CSI.
      {"\xc2\x9b"
       "31m",
       true,
       "\xc2\x9b"
       "31m",
       "\\xc2\\x9b31m", "\\xc2\\x9b31m"},
      // Overlong, surrogate, past U+10FFFF, cut short.
      {"\xc0\xaf", false, "\xc3\x80\xc2\xaf", "\\xc0\\xaf", "\\xc0\\xaf"},
      {"\xed\xa0\x80", false, "\xc3\xad\xc2\xa0\xe2\x82\xac", "\\xed\\xa0\\x80", "\\xed\\xa0\\x80"},
      {"\xf4\x90\x80\x80", false, "\xc3\xb4\xc2\x90\xe2\x82\xac\xe2\x82\xac",
       "\\xf4\\x90\\x80\\x80", "\\xf4\\x90\\x80\\x80"},
      {"end\xe5\xa4", false, "end\xc3\xa5\xc2\xa4", "end\\xe5\\xa4", "end\\xe5\\xa4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(utf8::Escaped(c.text));
    EXPECT_EQ(utf8::Valid(c.text), c.valid);
    EXPECT_EQ(utf8::FromLegacy(c.text), c.fromLegacy);
    EXPECT_TRUE(utf8::Valid(utf8::FromLegacy(c.text)));
    EXPECT_EQ(utf8::Escaped(c.text), c.escaped);
    EXPECT_EQ(utf8::Escaped(c.text, true), c.escapedKeepingLines);
  }
}

}  // namespace
}  // namespace arrowsong
