/*
 * Turns the text of a song catalogue into checked recipes, or stops at the first fault with a
 * RecipeError, so a caller never receives a half-filled catalogue. The loader reads the file whole
 * and hands it to the parser, which trims each line, splits it at the bars and converts the fields
 * one by one. A small per-line object goes along to the helpers, so that their errors carry the
 * source and line number. Rules about the catalogue as a whole, such as the songs in each week,
 * can only be checked after the last line, and their errors name the source alone.
 */
#include "recipe.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace songgen {
namespace {

// Keys of the progress store that a song name must never collide with.
constexpr std::string_view kFixedStoreKeys[] = {
    "coins",   "gamemode",         "Week",           "diff", "freeplaysong",
    "GDPRSET", "weekrunfirsttime", "runForFirstTime"};
constexpr std::string_view kPriceSuffix = "_price";

constexpr int kMinBpm = 70;
constexpr int kMaxBpm = 200;
constexpr double kMinSeconds = 60.0;
constexpr double kMaxSeconds = 120.0;
// Also the lowest price accepted, so a song cannot cost 0.
constexpr int kPriceStep = 25;

std::string Trim(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return std::string(s.substr(b, e - b));
}

// Empty fields are kept, so the count is one more than the number of bars: "a||b" gives three
// fields, and a closing bar adds an empty last one. The result holds at least one field, which
// lets the caller read f[0] unchecked.
std::vector<std::string> SplitFields(std::string_view line) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (true) {
    std::size_t bar = line.find('|', start);
    out.push_back(
        Trim(line.substr(start, bar == std::string_view::npos ? line.npos : bar - start)));
    if (bar == std::string_view::npos) break;
    start = bar + 1;
  }
  return out;
}

bool AllDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Keeps a reference to the source name, so that string must outlive the parser.
class LineParser {
 public:
  LineParser(const std::string& source, int line) : source_(source), line_(line) {}

  // The noreturn mark matters to callers: ParseStyle ends in this call with no return value after
  // it.
  [[noreturn]] void Fail(const std::string& what) const {
    throw RecipeError(source_ + ":" + std::to_string(line_) + ": " + what);
  }

  long long Integer(const std::string& field, const char* what, long long lo, long long hi) const {
    long long v = 0;
    auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), v);
    // The end test refuses trailing text such as "120bpm"; an empty field, a leading plus or a
    // number too big for long long sets the error code instead.
    if (ec != std::errc() || end != field.data() + field.size())
      Fail(std::string(what) + " must be a whole number, got \"" + field + "\"");
    if (v < lo || v > hi)
      Fail(std::string(what) + " must be between " + std::to_string(lo) + " and " +
           std::to_string(hi) + ", got " + field);
    return v;
  }

 private:
  const std::string& source_;
  int line_;
};

int ParseKey(const LineParser& p, const std::string& word) {
  static const std::map<char, int> kLetters = {{'C', 0}, {'D', 2}, {'E', 4}, {'F', 5},
                                               {'G', 7}, {'A', 9}, {'B', 11}};
  if (word.empty() || !kLetters.count(word[0]) || word.size() > 2)
    p.Fail("key must be a note name such as A, C# or Bb, got \"" + word + "\"");
  int pc = kLetters.at(word[0]);
  if (word.size() == 2) {
    if (word[1] == '#')
      pc += 1;
    else if (word[1] == 'b')
      pc -= 1;
    else
      p.Fail("key must be a note name such as A, C# or Bb, got \"" + word + "\"");
  }
  // Wraps the two spellings that leave the octave: Cb is 0 - 1 = -1 and becomes 11, B# is 11 + 1 =
  // 12 and becomes 0.
  pc = (pc + 12) % 12;
  // The opponent sings around the tonic in the octave from A2 to G#3.
  int midi = 48 + pc;
  // G# gives 48 + 8 = 56 and stays; A gives 57 and drops to 45, so results run from 45 to 56.
  if (midi > 56) midi -= 12;
  return midi;
}

DrumStyle ParseStyle(const LineParser& p, const std::string& word) {
  if (word == "backbeat") return DrumStyle::Backbeat;
  if (word == "four") return DrumStyle::FourOnFloor;
  if (word == "halftime") return DrumStyle::HalfTime;
  if (word == "break") return DrumStyle::Breakbeat;
  p.Fail("drum style must be backbeat, four, halftime or break, got \"" + word + "\"");
}

// "Paper Comet" -> "PaperComet" and "paper-comet".
void MakeSlugs(const LineParser& p, SongRecipe& song) {
  std::string dir, slug;
  bool newWord = true;
  for (char c : song.name) {
    unsigned char u = static_cast<unsigned char>(c);
    if (std::isalnum(u)) {
      // The hyphen waits for the next word's first character, so runs of blanks give one hyphen
      // and a trailing blank gives none. "Rock & Roll" becomes "RockRoll" and "rock-roll".
      if (newWord && !slug.empty()) slug += '-';
      dir += newWord ? static_cast<char>(std::toupper(u)) : c;
      slug += static_cast<char>(std::tolower(u));
      newWord = false;
    } else if (c == ' ' || c == '-') {
      newWord = true;
    } else if (c == '\'' || c == '.' || c == '!' || c == '?' || c == '&') {
      // Punctuation shows in the name but not in file names.
    } else {
      p.Fail("song name \"" + song.name +
             "\" may hold only letters, digits, blanks and ' - . ! ? &");
    }
  }
  // A name like "!?" passes the loop, since each character is allowed, but leaves nothing to build
  // a file name from.
  if (slug.empty()) p.Fail("song name must contain a letter or digit");
  song.dirName = dir;
  song.slug = slug;
}

}  // namespace

// The reason is worded to follow the quoted name in an error message. Comparisons are
// case-sensitive: "coins" is refused, "Coins" is not.
std::string ReservedNameReason(std::string_view name) {
  if (name.empty()) return "is empty";
  for (std::string_view key : kFixedStoreKeys)
    if (name == key) return "is a fixed progress key";
  if (name.size() >= kPriceSuffix.size() &&
      name.substr(name.size() - kPriceSuffix.size()) == kPriceSuffix)
    return "ends in \"_price\", which names another song's price key";
  for (std::string_view tail : {std::string_view("unlocked"), std::string_view("price")}) {
    // The length test leaves room for at least one character between "week" and the tail, and
    // keeps the two from overlapping. "week3unlocked" has 13 characters, more than 4 + 8, and its
    // middle "3" is all digits, so it is reserved; "weekprice" is not.
    if (name.size() > 4 + tail.size() && name.substr(0, 4) == "week" &&
        name.substr(name.size() - tail.size()) == tail &&
        AllDigits(name.substr(4, name.size() - 4 - tail.size())))
      return "is a week's progress key";
  }
  return "";
}

Catalogue ParseCatalogue(std::string_view text, const std::string& source) {
  Catalogue cat;
  std::map<int, std::string> weekNames;
  std::set<std::string> names, slugs;
  std::istringstream in{std::string(text)};
  std::string raw;
  int lineNo = 0;
  while (std::getline(in, raw)) {
    ++lineNo;
    // Trimming also removes the carriage return of a Windows line ending, which getline leaves in
    // place.
    std::string line = Trim(raw);
    // Only a leading # makes a comment, so the one in "C# minor" survives.
    if (line.empty() || line[0] == '#') continue;
    LineParser p(source, lineNo);
    std::vector<std::string> f = SplitFields(line);
    if (f[0] == "week") {
      if (f.size() != 3) p.Fail("a week line is: week | <index> | <name>");
      int index = static_cast<int>(p.Integer(f[1], "week index", 0, kWeekCount - 1));
      if (f[2].empty()) p.Fail("week name is empty");
      if (!weekNames.emplace(index, f[2]).second) p.Fail("week " + f[1] + " is named twice");
    } else if (f[0] == "song") {
      // Nine fields, not ten, because the key and its mode share one.
      if (f.size() != 9)
        p.Fail(
            "a song line is: song | <week> | <name> | <bpm> | <key> <major|minor> | <seconds> | "
            "<price> | <seed> | <drum style>");
      SongRecipe s;
      s.line = lineNo;
      s.week = static_cast<int>(p.Integer(f[1], "week", 0, kWeekCount - 1));
      s.name = f[2];
      if (std::string why = ReservedNameReason(s.name); !why.empty())
        p.Fail("song name \"" + s.name + "\" " + why);
      MakeSlugs(p, s);
      s.bpm = static_cast<int>(p.Integer(f[3], "bpm", kMinBpm, kMaxBpm));
      // Splits on blanks: a missing mode stays empty and a third word lands in extra, and both are
      // refused.
      std::istringstream key(f[4]);
      std::string note, mode, extra;
      key >> note >> mode >> extra;
      if (!extra.empty() || (mode != "major" && mode != "minor"))
        p.Fail("key must be like \"A minor\" or \"C# major\", got \"" + f[4] + "\"");
      s.keyRoot = ParseKey(p, note);
      s.mode = mode == "major" ? Mode::Major : Mode::Minor;
      s.seconds = static_cast<double>(p.Integer(f[5], "length in seconds",
                                                static_cast<long long>(kMinSeconds),
                                                static_cast<long long>(kMaxSeconds)));
      s.price = static_cast<int>(p.Integer(f[6], "price", kPriceStep, 1000000));
      if (s.price % kPriceStep != 0)
        p.Fail("price must be a multiple of " + std::to_string(kPriceStep) + ", got " + f[6]);
      // The bounds keep the value non-negative and within long long, so the cast to unsigned
      // changes nothing.
      s.seed = static_cast<std::uint64_t>(p.Integer(f[7], "seed", 0, (1ll << 62)));
      s.style = ParseStyle(p, f[8]);
      if (!names.insert(s.name).second) p.Fail("song name \"" + s.name + "\" is used twice");
      if (!slugs.insert(s.slug).second)
        p.Fail("song name \"" + s.name + "\" gives the same file name as another song");
      cat.songs.push_back(std::move(s));
    } else {
      p.Fail("a line starts with \"week\" or \"song\", got \"" + f[0] + "\"");
    }
  }
  // Week lines may come in any order in the file; walking the indices upwards makes each name's
  // position equal its week.
  for (int w = 0; w < kWeekCount; ++w) {
    if (!weekNames.count(w))
      throw RecipeError(source + ": week " + std::to_string(w) + " has no name");
    cat.weekNames.push_back(weekNames[w]);
    int count = static_cast<int>(std::count_if(cat.songs.begin(), cat.songs.end(),
                                               [w](const SongRecipe& s) { return s.week == w; }));
    if (count != kSongsPerWeek)
      throw RecipeError(source + ": week " + std::to_string(w) + " has " + std::to_string(count) +
                        " songs, needs " + std::to_string(kSongsPerWeek));
  }
  return cat;
}

Catalogue LoadCatalogue(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw RecipeError(path + ": cannot open the catalogue file");
  std::ostringstream text;
  // An empty file leaves the text empty, and the parser then reports that week 0 has no name.
  text << in.rdbuf();
  return ParseCatalogue(text.str(), path);
}

}  // namespace songgen
