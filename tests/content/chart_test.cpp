// Charts as the game reads them: property matching, type rules, what a playable chart needs, and
// the `chart check` / `chart info` commands on small files and on the built-in catalogue.

#include "content/chart.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "app/chart_commands.hpp"

namespace arrowsong {
namespace {

namespace fs = std::filesystem;

// The trailing slash lets a file name be appended directly. The bare constant also serves as a
// path to the folder itself, which the check command's test passes to see a directory refused.
const std::string kFixtures = ARROWSONG_SOURCE_DIR "/tests/fixtures/charts/";

// An empty error marks a row that must read, and such a row needs a check, because calling an
// empty std::function throws. Rows that must fail carry {} there, and the loop does not call it
// for them.
struct ReadCase {
  const char* name;
  std::string text;
  std::string error;  // the whole JsonError message; empty when the read succeeds
  std::function<void(const Root&)> check;  // run on a successful read
};

// Messages are compared whole, so a row fixes the path, the wording and how the bad value is
// printed. 1e2 is refused for an integer although its value is whole, and is shown as 100.0. A
// root property spelled "Song" is still reported under the path song.
TEST(ChartRead, MatchingAndTypeRules) {
  const std::vector<ReadCase> cases = {
      {"exact spelling beats a case variant, in either order",
       R"({"song": {"Song": "case", "song": "exact", "SPEED": 9, "speed": 2}})", "",
       [](const Root& r) {
         // Both case variants come first in this text, so the exact spellings have to replace
         // values already read. The next row has the exact root first, where a later variant must
         // not overwrite it.
         EXPECT_EQ(r.song.song, "exact");
         EXPECT_EQ(r.song.speed, 2.0f);
       }},
      {"an exact root property beats a capitalised one",
       R"({"song": {"song": "lower"}, "Song": {"song": "upper"}})", "",
       [](const Root& r) { EXPECT_EQ(r.song.song, "lower"); }},
      {"a capital-S root and other case variants are read",
       R"({"Song": {"SONG": "Title", "Notes": [{"MUSTHITSECTION": true, "sectionnotes": [[5, 1, 0]]}]}})",
       "",
       [](const Root& r) {
         EXPECT_EQ(r.song.song, "Title");
         ASSERT_EQ(r.song.notes.size(), 1u);
         EXPECT_TRUE(r.song.notes[0].mustHitSection);
         EXPECT_EQ(r.song.notes[0].sectionNotes, (std::vector<std::vector<float>>{{5, 1, 0}}));
       }},
      {"extra properties anywhere and a fourth entry element are ignored",
       R"({"version": 2, "song": {"song": "T", "extra": {"deep": [1, {"x": null}]},
           "notes": [{"colour": "red", "sectionNotes": [[100, 1, 0, 7, 8]]}]}})",
       "",
       [](const Root& r) {
         // The row in the text has five numbers: 100, 1, 0, 7, 8. The three that the named indexes
         // reach must keep their places whatever follows them.
         const std::vector<float>& entry = r.song.notes.at(0).sectionNotes.at(0);
         EXPECT_EQ(entry[kNoteEntryTime], 100.0f);
         EXPECT_EQ(entry[kNoteEntryLane], 1.0f);
         EXPECT_EQ(entry[kNoteEntryHold], 0.0f);
       }},
      {"a section without mustHitSection is the opponent's",
       R"({"song": {"notes": [{"sectionNotes": []}, {"mustHitSection": true, "sectionNotes": []}]}})",
       "",
       [](const Root& r) {
         EXPECT_FALSE(r.song.notes.at(0).mustHitSection);
         EXPECT_TRUE(r.song.notes.at(1).mustHitSection);
       }},
      {"null optionals read as absent, values as given",
       R"({"song": {"notes": [{"sectionNotes": [], "bpm": null, "changeBPM": null, "altAnim": null},
                              {"sectionNotes": [], "bpm": 120, "changeBPM": false, "altAnim": true}]}})",
       "",
       [](const Root& r) {
         const ChartSection& a = r.song.notes.at(0);
         // This tests whether the optionals hold a value, not what the value is. For the second
         // section a changeBPM of false must compare equal to false, which an empty optional would
         // not, so null and false stay distinct.
         EXPECT_FALSE(a.bpm || a.changeBPM || a.altAnim);
         const ChartSection& b = r.song.notes.at(1);
         EXPECT_EQ(b.bpm, 120);
         EXPECT_EQ(b.changeBPM, false);
         EXPECT_EQ(b.altAnim, true);
       }},
      {"integers and negative numbers are floats in an entry",
       R"({"song": {"speed": 3, "notes": [{"sectionNotes": [[-12.25, 3, 1e3]]}]}})", "",
       [](const Root& r) {
         EXPECT_EQ(r.song.speed, 3.0f);
         // Exact float comparison works here because -12.25, 3 and 1000 all have exact 32-bit
         // forms. 1e3 is fine for a float, while the integer fields refuse an exponent.
         EXPECT_EQ(r.song.notes.at(0).sectionNotes.at(0), (std::vector<float>{-12.25f, 3, 1000}));
       }},
      {"a fractional bpm",
       R"({"song": {"bpm": 150.5}})",
       "song.bpm: expected an integer, got 150.5",
       {}},
      {"an exponent for an integer",
       R"({"song": {"sections": 1e2}})",
       "song.sections: expected an integer, got 100.0",
       {}},
      {"an integer past 32 bits",
       R"({"song": {"bpm": 3000000000}})",
       "song.bpm: integer out of 32-bit range, got 3000000000",
       {}},
      {"a fractional optional bpm",
       R"({"song": {"notes": [{"bpm": 1.5}]}})",
       "song.notes[0].bpm: expected an integer, got 1.5",
       {}},
      {"null speed", R"({"song": {"speed": null}})", "song.speed: expected a number, got null", {}},
      {"a word for speed",
       R"({"song": {"speed": "fast"}})",
       "song.speed: expected a number, got \"fast\"",
       {}},
      {"a float beyond 32 bits",
       R"({"song": {"speed": 1e300}})",
       "song.speed: number out of range for a 32-bit float, got 1e+300",
       {}},
      {"a number for a bool",
       R"({"song": {"notes": [{"mustHitSection": 1}]}})",
       "song.notes[0].mustHitSection: expected true or false, got 1",
       {}},
      {"a number for the title",
       R"({"song": {"song": 5}})",
       "song.song: expected a string, got 5",
       {}},
      {"an object for the sections",
       R"({"song": {"notes": {}}})",
       "song.notes: expected an array, got an object",
       {}},
      {"a word in a note entry, with its whole path",
       R"({"song": {"notes": [{"sectionNotes": []}, {"sectionNotes": []},
                              {"sectionNotes": [[0, 1, 0], [5, "x", 0]]}]}})",
       "song.notes[2].sectionNotes[1][1]: expected a number, got \"x\"",
       {}},
      {"a two-number entry",
       R"({"song": {"notes": [{"sectionNotes": [[0, 1]]}]}})",
       "song.notes[0].sectionNotes[0]: expected at least 3 numbers, got 2",
       {}},
      {"an entry that is not a list",
       R"({"song": {"notes": [{"sectionNotes": [7]}]}})",
       "song.notes[0].sectionNotes[0]: expected an array of numbers, got 7",
       {}},
      {"a root that is not an object", "[]", "(root): expected an object, got an array", {}},
      {"a song that is not an object",
       R"({"Song": "x"})",
       "song: expected an object, got \"x\"",
       {}},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.error.empty()) {
      Root root;
      // The fatal assertion keeps check from running on a chart that was not read. It also ends
      // the test, so the rows after a failing one are not tried.
      ASSERT_NO_THROW(root = ReadChart(c.text));
      c.check(root);
    } else {
      try {
        // A plain try block is used because the message has to be compared as well as the type.
        // Any exception other than JsonError passes through and fails the test.
        ReadChart(c.text);
        ADD_FAILURE() << "read without an error";
      } catch (const JsonError& e) {
        // Paths count from zero: the word in the third section's second row, second element, is
        // song.notes[2].sectionNotes[1][1].
        EXPECT_EQ(std::string(e.what()), c.error);
      }
    }
  }
}

TEST(ChartRead, FillsEveryFieldOfARealisticChart) {
  std::ifstream in(kFixtures + "mixed.json");
  std::stringstream text;
  text << in.rdbuf();
  const Root root = ReadChart(text.str());
  const Song& s = root.song;
  EXPECT_EQ(s.player2, "dad");
  EXPECT_EQ(s.player1, "bf");
  EXPECT_EQ(s.speed, 1.5f);
  EXPECT_TRUE(s.needsVoices);
  EXPECT_EQ(s.sectionLengths.count, 3u);
  EXPECT_EQ(s.song, "Test Tune");
  EXPECT_EQ(s.bpm, 150);
  EXPECT_EQ(s.sections, 3);
  EXPECT_TRUE(s.validScore);
  ASSERT_EQ(s.notes.size(), 3u);
  // The middle section is the opponent's. Its three rows are the "opponent sections: 1, entries:
  // 3" that the info command's test expects from the same fixture, so a change to mixed.json has
  // to be carried to both tests.
  const ChartSection& n = s.notes[1];
  EXPECT_FALSE(n.mustHitSection);
  EXPECT_EQ(n.typeOfSection, 1);
  EXPECT_EQ(n.lengthInSteps, 8);
  EXPECT_EQ(n.sectionNotes.size(), 3u);
  EXPECT_EQ(n.altAnim, true);
  EXPECT_EQ(s.notes[2].bpm, 180);
  EXPECT_EQ(s.notes[2].changeBPM, false);
  EXPECT_TRUE(ValidateChart(root).empty());
}

// Reading and validating are separate steps. ReadChart accepts an absent or null song, title or
// section list without an error, and ValidateChart then names each one by its path. A null speed,
// by contrast, already fails in the reader.
TEST(ChartValidate, NamesWhatTheGameCannotPlay) {
  struct Case {
    const char* text;
    std::vector<std::string> problems;  // "where: problem"
  };
  // The first two rows show what is not a problem: an empty section list, an empty title and an
  // entry on lane 9. Presence is what counts, so "" passes where null does not.
  const std::vector<Case> cases = {
      {R"({"song": {"song": "T", "notes": []}})", {}},
      {R"({"song": {"song": "", "notes": [{"sectionNotes": [[0, 9, 0]]}]}})", {}},
      {R"({})", {"song: missing (the song object)"}},
      {R"({"song": null})", {"song: missing (the song object)"}},
      {R"({"song": {}})",
       {"song.song: missing (the song's title)", "song.notes: missing (the sections)"}},
      {R"({"song": {"song": null, "notes": null}})",
       {"song.song: missing (the song's title)", "song.notes: missing (the sections)"}},
      {R"({"song": {"song": "T", "notes": [{"sectionNotes": []}, {}, {"sectionNotes": null}]}})",
       {"song.notes[1].sectionNotes: missing (the section's note entries)",
        "song.notes[2].sectionNotes: missing (the section's note entries)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<std::string> found;
    // The temporary Root can be gone before the loop body runs, so a ChartProblem must own its
    // strings and not point into the chart. The list is compared in order: title before sections,
    // then sections by index.
    for (const ChartProblem& p : ValidateChart(ReadChart(c.text)))
      found.push_back(p.where + ": " + p.problem);
    EXPECT_EQ(found, c.problems);
  }
}

TEST(ChartCheckCommand, ReportsEachFileAndFailsOnAnyProblem) {
  const std::string mixed = kFixtures + "mixed.json";
  const std::string missing = kFixtures + "missing_parts.json";
  const std::string broken = kFixtures + "broken.json";
  const std::string absent = kFixtures + "no_such_chart.json";

  std::ostringstream good;
  EXPECT_EQ(ChartCheckCommand({mixed}, good), 0);
  EXPECT_EQ(good.str(), mixed + ": ok\n");

  std::ostringstream out;
  // One call gets a good file, an incomplete one, a malformed one, an absent one and a directory.
  // The command must go on after a failure, and a single bad file is enough to turn the result
  // into 1.
  EXPECT_EQ(ChartCheckCommand({mixed, missing, broken, absent, kFixtures}, out), 1);
  // Lines follow the order of the arguments, and each problem gets its own line with the path in
  // front, so missing_parts.json takes two lines.
  EXPECT_EQ(out.str(), mixed + ": ok\n" +                                           //
                           missing + ": song.song: missing (the song's title)\n" +  //
                           missing +
                           ": song.notes[1].sectionNotes: missing (the section's note entries)\n" +
                           broken + ": line 3, column 22: expected ',' or '}', found '\"'\n" +  //
                           absent + ": cannot open\n" +                                         //
                           kFixtures + ": cannot open\n");
}

TEST(ChartInfoCommand, CountsSectionsLanesAndHolds) {
  std::ostringstream text;
  EXPECT_EQ(ChartInfoCommand(kFixtures + "mixed.json", false, text), 0);
  // The totals can be checked against each other: 4 player and 3 opponent entries make 7, and so
  // do the 4 entries on lanes and the 3 on none.
  EXPECT_EQ(text.str(),
            "title: Test Tune\n"
            "speed: 1.5\n"
            "player sections: 2, entries: 4\n"
            "opponent sections: 1, entries: 3\n"
            "lanes: left 1, down 1, up 1, right 1\n"
            "entries on no lane: 3\n"
            "hold entries: 2\n"
            "first time: 900 ms\n"
            "last time: 2500 ms\n");

  std::ostringstream json;
  EXPECT_EQ(ChartInfoCommand(kFixtures + "mixed.json", true, json), 0);
  // Comparing parsed values leaves key order, spacing and a spelling such as 900.0 for 900 free,
  // where the text form above is fixed to the letter.
  const nlohmann::json info = nlohmann::json::parse(json.str());
  EXPECT_EQ(info, nlohmann::json::parse(R"({
      "title": "Test Tune", "speed": 1.5,
      "playerSections": 2, "playerEntries": 4, "opponentSections": 1, "opponentEntries": 3,
      "lanes": {"left": 1, "down": 1, "up": 1, "right": 1},
      "entriesOnNoLane": 3, "holdEntries": 2, "firstTime": 900, "lastTime": 2500})"));
}

TEST(ChartInfoCommand, ChartWithoutEntriesHasNoTimes) {
  const fs::path file = fs::temp_directory_path() / "arrowsong_chart_info_empty.json";
  {
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before the command opens it.
    std::ofstream(file)
        << R"({"song": {"song": "Quiet", "speed": 1.1, "notes": [{"sectionNotes": []}]}})";
  }
  std::ostringstream json;
  EXPECT_EQ(ChartInfoCommand(file.string(), true, json), 0);
  const nlohmann::json info = nlohmann::json::parse(json.str());
  // With no entries the times are null, since 0 would read as a note at the very start. The keys
  // must still be present, because looking up an absent key in a const json object is not allowed.
  EXPECT_TRUE(info["firstTime"].is_null());
  EXPECT_TRUE(info["lastTime"].is_null());
  // Speed is held as a 32-bit float, and 1.1 widened to a double is about 1.10000002. The command
  // has to write the short form, or this text would show the extra digits.
  EXPECT_EQ(info["speed"].dump(), "1.1");
  fs::remove(file);
}

TEST(ChartInfoCommand, FailsOnChartsItCannotRead) {
  // missing_parts.json is well-formed and fails in validation, not in reading. The info command
  // must refuse it the same way as the malformed and the absent file.
  for (const std::string name : {"broken.json", "missing_parts.json", "no_such_chart.json"}) {
    SCOPED_TRACE(name);
    std::ostringstream out;
    EXPECT_EQ(ChartInfoCommand(kFixtures + name, false, out), 1);
    // rfind with position 0 matches just at the start, so this checks that the output begins with
    // the file's path.
    EXPECT_EQ(out.str().rfind(kFixtures + name + ": ", 0), 0u) << out.str();
  }
}

// A chart whose sections hold `perSection` entries each, `sections` of them.
std::string ChartOfEntries(std::size_t sections, std::size_t perSection) {
  std::string text = R"({"song": {"song": "Bound", "notes": [)";
  for (std::size_t s = 0; s < sections; ++s) {
    text += s ? "," : "";
    text += R"({"mustHitSection": true, "sectionNotes": [)";
    // Rows are kept to eight bytes with their comma. The size bound is checked before parsing, so
    // a chart meant to break the entry bound must stay under 16777216 bytes, or the wrong error
    // would be raised.
    for (std::size_t e = 0; e < perSection; ++e) text += e ? ",[1,2,0]" : "[1,2,0]";
    text += "]}";
  }
  return text + "]}}";
}

TEST(ChartRead, RefusesChartsOverTheBounds) {
  // Entries are counted over every section together.
  const std::size_t half = kMaxChartEntries / 2;
  // Two halves together do not exceed the bound although they lie in different sections, so this
  // chart must read.
  EXPECT_EQ(ReadChart(ChartOfEntries(2, half)).song.notes.at(1).sectionNotes.size(), half);
  try {
    (void)ReadChart(ChartOfEntries(3, half));
    FAIL() << "a chart over the entry bound was read";
  } catch (const ChartTooLarge& e) {
    // The message gives the chart's full count, 3 * half, and not the number reached when the
    // bound was passed.
    EXPECT_EQ(std::string(e.what()), "song.notes: the chart has " + std::to_string(3 * half) +
                                         " note entries; a chart may have at most " +
                                         std::to_string(kMaxChartEntries));
  }

  // Size is refused before anything is parsed, whatever the text.
  std::string big = ChartOfEntries(1, 1);
  // Spaces after the opening brace are legal JSON, so the text grows to exactly kMaxChartBytes
  // without any change in meaning. One more space then makes size the sole reason for refusal.
  big.insert(1, kMaxChartBytes - big.size(), ' ');
  EXPECT_NO_THROW(ReadChart(big)) << "a chart of exactly the bound reads";
  big.insert(1, 1, ' ');
  try {
    (void)ReadChart(big);
    FAIL() << "a chart over the size bound was read";
  } catch (const ChartTooLarge& e) {
    // The bound is spelled out as 16 * 1024 * 1024 = 16777216, so changing kMaxChartBytes means
    // changing this text. Both sizes round to 16.0 MB, and the byte counts are what tell them
    // apart.
    EXPECT_EQ(std::string(e.what()),
              "(root): the chart is 16.0 MB (16777217 bytes); a chart may be at most 16.0 MB "
              "(16777216 bytes)");
  }

  // The check command says so as for any unreadable chart.
  const fs::path file = fs::temp_directory_path() / "arrowsong_chart_too_many.json";
  std::ofstream(file) << ChartOfEntries(1, kMaxChartEntries + 1);
  std::ostringstream out;
  EXPECT_EQ(ChartCheckCommand({file.string()}, out), 1);
  EXPECT_EQ(out.str(), file.string() + ": song.notes: the chart has " +
                           std::to_string(kMaxChartEntries + 1) +
                           " note entries; a chart may have at most " +
                           std::to_string(kMaxChartEntries) + "\n");
  fs::remove(file);
}

// The flat rows hold what an independent reader finds, for every built-in chart and fixture, and
// for generated rows of every number spelling.
TEST(ChartRead, EntriesMatchAnIndependentReader) {
  // A fatal assertion inside the lambda returns from the lambda alone, so after a mismatch in one
  // chart the remaining charts are still compared.
  auto compare = [](const std::string& text, const std::string& name) {
    SCOPED_TRACE(name);
    const nlohmann::json doc = nlohmann::json::parse(text);
    const Root root = ReadChart(text);
    // This lookup is case-sensitive and throws when a key is absent. Charts compared here must
    // therefore spell song, notes and sectionNotes exactly, although ReadChart itself is more
    // lenient.
    const nlohmann::json& sections = doc.at("song").at("notes");
    ASSERT_EQ(root.song.notes.size(), sections.size());
    for (std::size_t i = 0; i < sections.size(); ++i) {
      std::vector<std::vector<float>> expected;
      for (const nlohmann::json& row : sections[i].at("sectionNotes")) {
        std::vector<float>& r = expected.emplace_back();
        // The values are compared without a tolerance, so ReadChart must round to the same float.
        // 123456789, for example, has no exact float and becomes 123456792 on both sides.
        for (const nlohmann::json& v : row) r.push_back(v.get<float>());
      }
      EXPECT_EQ(root.song.notes[i].sectionNotes, expected) << "section " << i;
      // Row by row, through the accessors the game uses.
      const JsonNumberRows& rows = root.song.notes[i].sectionNotes;
      std::size_t n = 0;
      for (const auto& row : rows) {
        ASSERT_LT(n, expected.size());
        EXPECT_EQ(row.size(), expected[n].size());
        EXPECT_EQ(row.at(kNoteEntryTime), expected[n].at(kNoteEntryTime));
        // The first index past a row must throw. In flat storage an unchecked index would quietly
        // return the next row's first number.
        EXPECT_THROW((void)row.at(row.size()), std::out_of_range);
        ++n;
      }
      // The assertion in the loop catches too many rows, and this catches too few.
      EXPECT_EQ(n, expected.size());
    }
  };

  const fs::path songs = fs::path(ARROWSONG_BINARY).parent_path() / "assets" / "Songs";
  int charts = 0;
  for (const auto& dir : fs::recursive_directory_iterator(songs)) {
    if (dir.path().extension() != ".json") continue;
    std::ifstream in(dir.path());
    std::stringstream text;
    text << in.rdbuf();
    compare(text.str(), dir.path().string());
    ++charts;
  }
  EXPECT_GT(charts, 0) << "no built-in charts under " << songs;
  {
    std::ifstream in(kFixtures + "mixed.json");
    std::stringstream text;
    text << in.rdbuf();
    compare(text.str(), "mixed.json");
  }

  // Integers, decimals, exponents and signs, rows of three to six numbers, empty sections.
  std::mt19937 rng(5);
  const std::vector<std::string> spellings = {"0",         "-0",     "7",      "-12",
                                              "1e3",       "2.5E-2", "83.333", "-0.000001",
                                              "123456789", "1E+2",   "3.0",    "99999.875"};
  std::string text = R"({"song": {"notes": [)";
  for (int s = 0; s < 40; ++s) {
    text += s ? "," : "";
    text += R"({"sectionNotes": [)";
    // This gives 0 to 5 rows, so some sections can be empty. Below, 3 + 0..3 gives three to six
    // numbers, as the reader refuses a row with fewer than three.
    const int rows = static_cast<int>(rng() % 6);
    for (int r = 0; r < rows; ++r) {
      text += r ? ",[" : "[";
      const int n = 3 + static_cast<int>(rng() % 4);
      for (int k = 0; k < n; ++k) text += (k ? ", " : "") + spellings[rng() % spellings.size()];
      text += "]";
    }
    text += "]}";
  }
  compare(text + "]}}", "generated");
}

// None of the conformance suite's texts is a chart, well-formed or not.
TEST(ChartCheckCommand, RefusesEveryConformanceSuiteText) {
  const fs::path dir = fs::path(ARROWSONG_SHARED_DIR "/testdata/jsontestsuite") / "test_parsing";
  // The suite is shared test data laid beside the checkout; a lone clone has none.
  if (!fs::is_directory(dir))
    GTEST_SKIP() << "the shared JSON conformance suite is not beside the checkout (" << dir.string()
                 << " is missing)";
  for (const auto& entry : fs::directory_iterator(dir)) {
    std::ostringstream out;
    // Each text is checked in a call of its own. In a joint call one refused file would make the
    // result 1 and hide another that was accepted.
    EXPECT_EQ(ChartCheckCommand({entry.path().string()}, out), 1) << out.str();
    EXPECT_EQ(out.str().find(": ok"), std::string::npos) << out.str();
  }
}

TEST(ChartCheckCommand, PassesEveryBuiltInChart) {
  const fs::path songs = fs::path(ARROWSONG_BINARY).parent_path() / "assets" / "Songs";
  // A directory iterator throws on a missing path, so this assertion turns an absent assets folder
  // into a readable failure. The later check on charts keeps an empty folder from passing.
  ASSERT_TRUE(fs::is_directory(songs)) << songs << " is missing";
  std::vector<std::string> charts;
  for (const auto& dir : fs::directory_iterator(songs)) {
    if (!dir.is_directory()) continue;
    for (const auto& f : fs::directory_iterator(dir.path())) {
      if (f.path().extension() == ".json") charts.push_back(f.path().string());
    }
  }
  ASSERT_FALSE(charts.empty()) << "no charts under " << songs;
  std::ostringstream out;
  // All charts go through one call: 0 means that none had a problem, and on failure the printed
  // output names the files.
  EXPECT_EQ(ChartCheckCommand(charts, out), 0) << out.str();
}

}  // namespace
}  // namespace arrowsong
