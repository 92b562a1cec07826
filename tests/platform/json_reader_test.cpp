// The JSON record reader on records shaped like content assets, its syntax errors, and a public
// conformance suite of well-formed and malformed texts.

#include "platform/data/json_reader.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace arrowsong {
namespace {

namespace fs = std::filesystem;

struct Card {
  std::string playerLogos;
  std::string songNames;
  std::int32_t price = 0;
  // The default is -1 rather than 0, so a test can tell a member the reader left alone from one it
  // set to zero.
  std::int32_t week = -1;
  JsonPresence present;

  // Ties each property name to the member it fills. Presence names the member that records which
  // declared properties were given, which the values alone cannot show when one equals its
  // default.
  static void Describe(JsonSchema<Card>& s) {
    s.Field("playerLogos", &Card::playerLogos)
        .Field("songNames", &Card::songNames)
        .Field("price", &Card::price)
        .Field("week", &Card::week)
        .Presence(&Card::present);
  }
};

struct Shelf {
  std::vector<std::string> normal;
  std::vector<Card> cards;
  Card featured;
  JsonUntypedList misc;

  static void Describe(JsonSchema<Shelf>& s) {
    s.Field("normal", &Shelf::normal)
        .Field("cards", &Shelf::cards)
        .Field("featured", &Shelf::featured)
        .Field("misc", &Shelf::misc);
  }
};

TEST(JsonReader, FillsNestedRecordsListsAndPresence) {
  // Names match whatever their case: "Normal" fills normal and "SONGNAMES" fills songNames. A null
  // string and the undeclared "colour" are both accepted without an error.
  const Shelf shelf = ReadJson<Shelf>(R"({
      "Normal": ["Songs/A/a", "Songs/B/b"],
      "cards": [{"playerLogos": "Logos/A", "songNames": "A", "price": 100, "week": 2},
                {"SONGNAMES": "B", "playerLogos": null, "colour": "red"}],
      "featured": null,
      "misc": [1, "two", [3], {"four": 4}]})");
  EXPECT_EQ(shelf.normal, (std::vector<std::string>{"Songs/A/a", "Songs/B/b"}));
  // This has to be an ASSERT, as the lines after it index both cards and would read past the end
  // of a shorter list.
  ASSERT_EQ(shelf.cards.size(), 2u);
  EXPECT_EQ(shelf.cards[0].playerLogos, "Logos/A");
  EXPECT_EQ(shelf.cards[0].price, 100);
  EXPECT_EQ(shelf.cards[0].week, 2);
  EXPECT_TRUE(shelf.cards[0].present.Has("week"));

  const Card& b = shelf.cards[1];
  EXPECT_EQ(b.songNames, "B");
  EXPECT_EQ(b.week, -1) << "an absent property keeps the member's default";
  EXPECT_TRUE(b.present.Has("songNames")) << "presence is by declared name, whatever the spelling";
  EXPECT_FALSE(b.present.Has("playerLogos"));
  EXPECT_FALSE(b.present.Has("colour")) << "undeclared";

  EXPECT_FALSE(shelf.featured.present.Has("songNames")) << "a null record reads as absent";
  // Only the outer elements count: [3] and {"four": 4} are one each, whatever they hold.
  EXPECT_EQ(shelf.misc.count, 4u);
}

// Unlike the null string above, which reads as absent, null is refused for an integer. The message
// is the place and the problem joined by ": ".
TEST(JsonReader, NullForAPlainIntegerIsAnError) {
  try {
    ReadJson<Card>(R"({"price": null})");
    FAIL() << "read without an error";
  } catch (const JsonError& e) {
    EXPECT_EQ(std::string(e.what()), "price: expected an integer, got null");
    EXPECT_EQ(e.where(), "price");
    EXPECT_EQ(e.problem(), "expected an integer, got null");
  }
}

TEST(JsonReader, ListErrorsNameTheElement) {
  // Places are written as a path with indexes from 0, so the second card's price is
  // cards[1].price. Scalars are quoted in the message, while arrays and objects are named only by
  // kind. A long string is cut after 40 characters and marked with "...".
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"normal": ["a", 3]})", "normal[1]: expected a string, got 3"},
      {R"({"normal": "a"})", "normal: expected an array of strings, got \"a\""},
      {R"({"cards": [{}, {"price": "free"}]})",
       "cards[1].price: expected an integer, got \"free\""},
      {R"({"cards": [1]})", "cards[0]: expected an object, got 1"},
      {R"({"misc": {"a": 1}})", "misc: expected an array, got an object"},
      {R"({"featured": {"songNames": "a very long song name that goes on and on and on"}, "cards": 1})",
       "cards: expected an array, got 1"},
      {R"({"featured": {"songNames": ["x"]}})",
       "featured.songNames: expected a string, got an array"},
      {R"({"cards": [{"week": "a word far longer than any message should quote in full"}]})",
       "cards[0].week: expected an integer, got \"a word far longer than any message shoul...\""},
  };
  for (const auto& [text, error] : cases) {
    SCOPED_TRACE(text);
    // The catch compares the message and then rethrows, because EXPECT_THROW must still see the
    // JsonError; without the rethrow every case would fail. A text read without an error fails
    // there too.
    EXPECT_THROW(
        try { ReadJson<Shelf>(text); } catch (const JsonError& e) {
          EXPECT_EQ(std::string(e.what()), error);
          throw;
        },
        JsonError);
  }
}

TEST(JsonReader, SyntaxErrorsGiveLineAndColumn) {
  // Lines and columns count from 1, and a column is a character, not a byte: in ["é", x] the
  // two-byte é takes one column, which puts x at 7 instead of 8. "\r\n" ends one line, not two.
  // Unterminated strings and numbers out of range are placed at their start, but a bad escape at
  // its backslash. In [01] the 0 is already a whole number, so the 1 is the surprise.
  // 18446744073709551616 is 2^64, one more than 64 unsigned bits hold.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "line 1, column 1: unexpected end of text, expected a value"},
      {"  \n ", "line 2, column 2: unexpected end of text, expected a value"},
      {R"({"song": {"speed": 1,}})",
       "line 1, column 22: expected a property name in double quotes, found '}'"},
      {"{\n  \"song\": {\n    \"bpm\": 12 13\n  }\n}",
       "line 3, column 15: expected ',' or '}', found '1'"},
      {"[1,\r\n 2 x]", "line 2, column 4: expected ',' or ']', found 'x'"},
      {"{\"song\": \"abc", "line 1, column 10: unterminated string"},
      {"[\"\xc3\xa9\", x]", "line 1, column 7: expected a value, found 'x'"},
      {"[\"\xc3\x28\"]", "line 1, column 3: invalid UTF-8 in a string"},
      {"[\"a\\qb\"]", "line 1, column 4: invalid escape in a string"},
      {"[\"\\ud800\"]", "line 1, column 3: unpaired surrogate in a string"},
      {"[01]", "line 1, column 3: expected ',' or ']', found '1'"},
      {"[1.]", "line 1, column 4: expected a digit, found ']'"},
      {"[1e999]", "line 1, column 2: number out of range"},
      {"[18446744073709551616]", "line 1, column 2: number out of range"},
      {"{} x", "line 1, column 4: unexpected text after the JSON value"},
      {"[tru]", "line 1, column 2: expected a value, found 't'"},
      {"{\"a\" 1}", "line 1, column 6: expected ':', found '1'"},
      {std::string(2000, '['), "line 1, column 1025: nesting deeper than 1024 levels"},
  };
  for (const auto& [text, error] : cases) {
    SCOPED_TRACE(text.substr(0, 40));
    try {
      CheckJson(text);
      // ADD_FAILURE, unlike FAIL, does not leave the test, so the record read below and the
      // remaining cases still run.
      ADD_FAILURE() << "accepted";
    } catch (const JsonError& e) {
      EXPECT_EQ(std::string(e.what()), error);
    }
    // Reading a record reports the same place.
    try {
      // Many of these texts are arrays, which a Shelf could not be read from anyway, and "song" is
      // not one of its properties. The syntax error must still be the one reported, ahead of any
      // complaint about shape, and skipped values must be checked as well.
      ReadJson<Shelf>(text);
      ADD_FAILURE() << "read";
    } catch (const JsonError& e) {
      EXPECT_EQ(std::string(e.what()), error);
    }
  }
}

// Binary mode hands the checker the file's exact bytes, without newline translation. A file that
// cannot be opened reads as an empty string.
std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// y_ files must be accepted, n_ files refused with a located JsonError, i_ files may go either way
// but only ever with a JsonError.
TEST(JsonReader, ConformanceSuite) {
  const fs::path dir = fs::path(ARROWSONG_SHARED_DIR "/testdata/jsontestsuite") / "test_parsing";
  // The suite is shared test data laid beside the checkout; a lone clone has none.
  if (!fs::is_directory(dir))
    GTEST_SKIP() << "the shared JSON conformance suite is not beside the checkout (" << dir.string()
                 << " is missing)";
  int accepted = 0, rejected = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    const std::string text = ReadFile(entry.path());
    SCOPED_TRACE(name);
    // The first letter of the file name is the expected verdict. An i_ file passes in either
    // branch, and an exception other than JsonError is not caught here, so it fails the test.
    const char kind = name[0];
    try {
      CheckJson(text);
      EXPECT_NE(kind, 'n') << "accepted";
      ++accepted;
    } catch (const JsonError& e) {
      EXPECT_NE(kind, 'y') << e.what();
      // rfind with position 0 looks only at the very start, so this holds just when the place
      // begins with "line ", a position in the text rather than a property path.
      EXPECT_EQ(e.where().rfind("line ", 0), 0u) << e.what();
      ++rejected;
    }
  }
  // Both counts must be above zero, so an empty directory, or a checker that gives every file the
  // same verdict, cannot pass.
  EXPECT_GT(accepted, 0);
  EXPECT_GT(rejected, 0);
}

}  // namespace
}  // namespace arrowsong
