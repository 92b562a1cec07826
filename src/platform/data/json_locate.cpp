/*
 * Scans a text against the JSON grammar and reports the first fault, then turns a byte offset into
 * a line and column. Run drives a single position through the text: Value handles nesting and
 * hands the rest to Key, Scalar, Number and String. Each of these advances the position past what
 * it accepted, or records a fault through Fail and returns false, which the callers pass straight
 * up. A fault with an empty problem therefore means that the whole text was accepted.
 */
#include "platform/data/json_locate.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <system_error>
#include <vector>

namespace arrowsong {

namespace {

// A recursive-descent scanner turned iterative: containers are kept on an explicit stack, so a
// text of a hundred thousand open brackets costs memory, not the call stack.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : s_(text) {}

  JsonSyntaxFault Run() {
    SkipSpace();
    if (!Value()) return fault_;
    SkipSpace();
    if (pos_ != s_.size()) Fail("unexpected text after the JSON value");
    return fault_;
  }

 private:
  enum class Frame : std::uint8_t { Array, Object };

  // Records the fault at the current position, so a caller that wants to blame an earlier byte
  // must move pos_ back first. Returns false so that callers can return the result directly.
  bool Fail(std::string problem) {
    fault_.offset = pos_;
    fault_.problem = std::move(problem);
    return false;
  }

  bool AtEnd() const { return pos_ >= s_.size(); }
  char Peek() const { return s_[pos_]; }

  void SkipSpace() {
    while (!AtEnd() && (Peek() == ' ' || Peek() == '\t' || Peek() == '\n' || Peek() == '\r'))
      ++pos_;
  }

  static std::string Describe(char c) {
    const auto u = static_cast<unsigned char>(c);
    // A space or a byte outside printable ASCII would be unreadable between quotes, so it is shown
    // in hex, as in "byte 0xc3".
    if (u >= 0x21 && u < 0x7f) return std::string("'") + c + "'";
    static const char* hex = "0123456789abcdef";
    return std::string("byte 0x") + hex[u >> 4] + hex[u & 15];
  }

  bool Unexpected(std::string_view wanted) {
    if (AtEnd()) return Fail("unexpected end of text, expected " + std::string(wanted));
    return Fail("expected " + std::string(wanted) + ", found " + Describe(Peek()));
  }

  // One value, containers included.
  bool Value() {
    std::vector<Frame> stack;
    for (;;) {
      // A value starts here.
      SkipSpace();
      if (AtEnd()) return Unexpected("a value");
      const char c = Peek();
      if (c == '[' || c == '{') {
        // Checked before the push, so kJsonMaxDepth open containers pass and the fault lands on
        // the bracket that would open one more.
        if (stack.size() >= kJsonMaxDepth)
          return Fail("nesting deeper than " + std::to_string(kJsonMaxDepth) + " levels");
        ++pos_;
        SkipSpace();
        if (c == '[') {
          stack.push_back(Frame::Array);
          if (!AtEnd() && Peek() == ']') {
            ++pos_;
            // An empty container is already a finished value, so control falls through to the
            // closing loop below instead of looking for an element.
            stack.pop_back();
          } else {
            continue;  // its first element
          }
        } else {
          stack.push_back(Frame::Object);
          if (!AtEnd() && Peek() == '}') {
            ++pos_;
            stack.pop_back();
          } else {
            if (!Key()) return false;
            continue;  // its first property's value
          }
        }
      } else if (!Scalar()) {
        return false;
      }
      // A value ended: close containers until one wants another element.
      for (;;) {
        if (stack.empty()) return true;
        SkipSpace();
        const bool array = stack.back() == Frame::Array;
        if (!AtEnd() && Peek() == ',') {
          ++pos_;
          // An object needs a key before its next value, an array goes straight to the value. A
          // trailing comma fails either way: "[1,]" reports that it expected a value and found
          // ']'.
          if (!array && !(SkipSpace(), Key())) return false;
          break;
        }
        if (!AtEnd() && Peek() == (array ? ']' : '}')) {
          ++pos_;
          stack.pop_back();
          continue;
        }
        return Unexpected(array ? "',' or ']'" : "',' or '}'");
      }
    }
  }

  // A property name and its colon.
  bool Key() {
    if (AtEnd() || Peek() != '"') return Unexpected("a property name in double quotes");
    if (!String()) return false;
    SkipSpace();
    if (AtEnd() || Peek() != ':') return Unexpected("':'");
    ++pos_;
    return true;
  }

  bool Scalar() {
    const char c = Peek();
    if (c == '"') return String();
    if (c == '-' || (c >= '0' && c <= '9')) return Number();
    for (std::string_view word :
         {std::string_view("true"), std::string_view("false"), std::string_view("null")}) {
      // What follows the word is not checked here: in "truex" the x is left for the caller to
      // report.
      if (s_.substr(pos_, word.size()) == word) {
        pos_ += word.size();
        return true;
      }
    }
    return Unexpected("a value");
  }

  bool Digits() {
    if (AtEnd() || Peek() < '0' || Peek() > '9') return Unexpected("a digit");
    while (!AtEnd() && Peek() >= '0' && Peek() <= '9') ++pos_;
    return true;
  }

  // Grammar first, then range: the parser refuses integers beyond 64 bits and numbers beyond a
  // double's range, and so does this.
  bool Number() {
    const std::size_t start = pos_;
    bool integer = true;
    if (Peek() == '-') ++pos_;
    // A leading zero stands alone, so "01" ends after the 0 and the 1 is then reported as
    // unexpected.
    if (!AtEnd() && Peek() == '0') {
      ++pos_;
    } else if (!Digits()) {
      return false;
    }
    if (!AtEnd() && Peek() == '.') {
      integer = false;
      ++pos_;
      if (!Digits()) return false;
    }
    if (!AtEnd() && (Peek() == 'e' || Peek() == 'E')) {
      integer = false;
      ++pos_;
      if (!AtEnd() && (Peek() == '+' || Peek() == '-')) ++pos_;
      if (!Digits()) return false;
    }
    const std::string_view number = s_.substr(start, pos_ - start);
    bool inRange = true;
    // Negative integers must fit 64 bits signed, the others 64 bits unsigned, so
    // 18446744073709551615 passes and one more fails.
    if (integer && number[0] == '-') {
      std::int64_t v = 0;
      inRange = std::from_chars(number.data(), number.data() + number.size(), v).ec == std::errc();
    } else if (integer) {
      std::uint64_t v = 0;
      inRange = std::from_chars(number.data(), number.data() + number.size(), v).ec == std::errc();
    } else {
      // strtod needs a terminated string, hence the copy. It returns infinity on overflow, while a
      // number too small for a double comes back finite and is accepted.
      inRange = !std::isinf(std::strtod(std::string(number).c_str(), nullptr));
    }
    if (!inRange) {
      // The scan has already passed the number; the fault should point at its first character.
      pos_ = start;
      return Fail("number out of range");
    }
    return true;
  }

  // The value of four hex digits in either case, or -1 when the text ends too soon or another
  // character is met.
  int Hex4(std::size_t at) const {
    if (at + 4 > s_.size()) return -1;
    int v = 0;
    for (std::size_t i = at; i < at + 4; ++i) {
      const char h = s_[i];
      v <<= 4;
      if (h >= '0' && h <= '9')
        v |= h - '0';
      else if (h >= 'a' && h <= 'f')
        v |= h - 'a' + 10;
      else if (h >= 'A' && h <= 'F')
        v |= h - 'A' + 10;
      else
        return -1;
    }
    return v;
  }

  // Length of the well-formed UTF-8 sequence at pos_, or 0.
  std::size_t Utf8Length() const {
    // Reads past the end give 0, which is not a continuation byte, so a sequence cut off by the
    // end of the text is refused without further checks.
    const auto b = [&](std::size_t i) {
      return pos_ + i < s_.size() ? static_cast<unsigned char>(s_[pos_ + i]) : 0u;
    };
    const unsigned c = b(0);
    const auto cont = [&](std::size_t i) { return (b(i) & 0xc0u) == 0x80u; };
    if (c < 0x80) return 1;
    // Lead bytes start at 0xc2: 0x80 to 0xbf only continue a sequence, and 0xc0 and 0xc1 could
    // only begin overlong ones.
    if (c >= 0xc2 && c <= 0xdf) return cont(1) ? 2 : 0;
    if (c >= 0xe0 && c <= 0xef) {
      if (!cont(1) || !cont(2)) return 0;
      if (c == 0xe0 && b(1) < 0xa0) return 0;   // overlong
      if (c == 0xed && b(1) >= 0xa0) return 0;  // an encoded surrogate
      return 3;
    }
    if (c >= 0xf0 && c <= 0xf4) {
      if (!cont(1) || !cont(2) || !cont(3)) return 0;
      if (c == 0xf0 && b(1) < 0x90) return 0;   // overlong
      if (c == 0xf4 && b(1) >= 0x90) return 0;  // past U+10FFFF
      return 4;
    }
    return 0;
  }

  bool String() {
    const std::size_t start = pos_;
    ++pos_;  // the opening quote
    for (;;) {
      if (AtEnd()) {
        // Blames the opening quote, since the end of the text says nothing about which string was
        // left open.
        pos_ = start;
        return Fail("unterminated string");
      }
      const auto c = static_cast<unsigned char>(Peek());
      if (c == '"') {
        ++pos_;
        return true;
      }
      if (c < 0x20) return Fail("control character in a string");
      if (c == '\\') {
        if (!Escape()) return false;
        continue;
      }
      const std::size_t n = Utf8Length();
      if (n == 0) return Fail("invalid UTF-8 in a string");
      pos_ += n;
    }
  }

  bool Escape() {
    // Faults in an escape point back at its backslash, except when the text ends right after it.
    const std::size_t at = pos_;
    ++pos_;
    if (AtEnd()) return Fail("unterminated string");
    const char e = Peek();
    if (e == '"' || e == '\\' || e == '/' || e == 'b' || e == 'f' || e == 'n' || e == 'r' ||
        e == 't') {
      ++pos_;
      return true;
    }
    if (e != 'u') {
      pos_ = at;
      return Fail("invalid escape in a string");
    }
    const int unit = Hex4(pos_ + 1);
    if (unit < 0) {
      pos_ = at;
      return Fail("invalid \\u escape in a string");
    }
    // Skips the 'u' and its four digits.
    pos_ += 5;
    // A low surrogate is valid only as the second half of a pair, and those are consumed below
    // together with their high half.
    if (unit >= 0xdc00 && unit <= 0xdfff) {
      pos_ = at;
      return Fail("unpaired surrogate in a string");
    }
    if (unit >= 0xd800 && unit <= 0xdbff) {
      const int low = s_.substr(pos_, 2) == "\\u" ? Hex4(pos_ + 2) : -1;
      if (low < 0xdc00 || low > 0xdfff) {
        pos_ = at;
        return Fail("unpaired surrogate in a string");
      }
      pos_ += 6;
    }
    return true;
  }

  std::string_view s_;
  std::size_t pos_ = 0;
  JsonSyntaxFault fault_;
};

}  // namespace

JsonSyntaxFault LocateJsonFault(std::string_view text) { return Scanner(text).Run(); }

JsonLineColumn LineColumnAt(std::string_view text, std::size_t offset) {
  JsonLineColumn at;
  if (offset > text.size()) offset = text.size();
  for (std::size_t i = 0; i < offset; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\n') {
      ++at.line;
      at.column = 1;
    } else if ((c & 0xc0u) != 0x80u) {
      ++at.column;
    }
  }
  return at;
}

}  // namespace arrowsong
