// The built-in catalogue as the game will find it in the asset folder: weeks, free-play cards and
// charts that agree with each other and with the audio they name.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Checks the JSON and audio files of the built asset folder against each other, without running
// the game. The fixture loads the free-play cards, the free-play lists and the week files once,
// and the tests follow the resource names in them to charts and tracks. Charts are flattened into
// timed entries, and track lengths are read straight from the OGG bytes, so the chart rules can be
// checked against the real duration of the music.
const fs::path kAssets = fs::path(ARROWSONG_BINARY).parent_path() / "assets";
constexpr int kWeeks = 6;
// Three songs for each of the kWeeks weeks; the two constants must change together.
constexpr int kSongs = 18;

std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Takes a resource name as the catalogue writes it, without extension. A missing file throws with
// its path, which says more than the parse error that empty text would give.
json ReadJson(const std::string& resource) {
  fs::path p = kAssets / (resource + ".json");
  if (!fs::exists(p)) throw std::runtime_error(p.string() + " is missing");
  return json::parse(ReadText(p));
}

// Length of an OGG Vorbis file in milliseconds, from its last page's sample position and the
// rate in its identification header.
double OggLengthMs(const std::string& resource) {
  std::string bytes = ReadText(kAssets / (resource + ".ogg"));
  // Reads an n-byte little-endian number by starting at the highest byte and shifting down to the
  // lowest: 80 BB 00 00 gives 0xBB80 = 48000. `at` throws when a cut-off file ends inside the
  // field.
  auto le = [&](std::size_t at, int n) {
    std::uint64_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes.at(at + i));
    return v;
  };
  // Packet type 1 followed by "vorbis" marks the identification header. The escape ends before the
  // v, which is no hex digit.
  std::size_t id = bytes.find("\x01vorbis");
  std::size_t last = bytes.rfind("OggS");
  // A negative length falls below the minimum that the chart test demands, so a file that is not
  // OGG Vorbis fails there.
  if (id == std::string::npos || last == std::string::npos) return -1;
  // The rate follows 7 bytes of type and "vorbis", 4 of version and 1 of channel count: 7 + 4 + 1
  // = 12.
  double rate = static_cast<double>(le(id + 12, 4));
  // The sample position follows the 4-byte "OggS", a version byte and a flags byte, hence offset
  // 6. A position of 3360000 at 48000 Hz gives 70000 ms.
  return 1000.0 * static_cast<double>(le(last + 6, 8)) / rate;
}

// The lane stays a double, as in the JSON, so a fractional lane can still be caught. Ordering
// looks at the time alone, so simultaneous entries in different lanes count as sorted.
struct Entry {
  double time, lane, hold;
  bool player;
  bool operator<(const Entry& o) const { return time < o.time; }
};

// Flattens the sections in file order without sorting, so that the tests can check the order
// itself. The side comes from the section: without mustHitSection its entries count as the
// opponent's. An entry with fewer than three values throws.
std::vector<Entry> Entries(const json& chart) {
  std::vector<Entry> out;
  for (const json& section : chart.at("song").at("notes")) {
    bool player = section.value("mustHitSection", false);
    for (const json& e : section.at("sectionNotes"))
      out.push_back({e.at(0).get<double>(), e.at(1).get<double>(), e.at(2).get<double>(), player});
  }
  return out;
}

class Catalogue : public ::testing::Test {
 protected:
  // Runs once for the whole suite, and the tests share the result. Cards are numbered from 1 on
  // disk but from 0 here, so cards[0] is Freeplay/1; weeks are numbered from 0 in both.
  static void SetUpTestSuite() {
    for (int k = 1; k <= kSongs; ++k) cards.push_back(ReadJson("Freeplay/" + std::to_string(k)));
    all = ReadJson("Freeplay/AllFreePlaySongs");
    for (int w = 0; w < kWeeks; ++w) weeks.push_back(ReadJson("Weeks/Week" + std::to_string(w)));
  }
  static inline std::vector<json> cards, weeks;
  static inline json all;
};

TEST_F(Catalogue, WeeksHoldFiveMatchingListsOfThreeExistingResources) {
  std::set<std::string> seen;
  for (int w = 0; w < kWeeks; ++w) {
    const json& week = weeks[w];
    for (const char* list : {"normal", "easy", "hard", "insts", "voices"}) {
      // These must stop the test, since the code below indexes the lists: operator[] on a const
      // json needs the key to exist.
      ASSERT_TRUE(week.contains(list)) << "week " << w << " lacks " << list;
      ASSERT_EQ(week[list].size(), 3u) << "week " << w << " " << list;
    }
    for (int i = 0; i < 3; ++i) {
      // The normal path is the base from which the others are derived: Songs/TinParade/tin-parade
      // expects tin-parade-easy and tin-parade-hard beside it, and Songs/TinParade/Inst and Voices
      // for the audio.
      std::string normal = week["normal"][i];
      EXPECT_EQ(week["easy"][i], normal + "-easy");
      EXPECT_EQ(week["hard"][i], normal + "-hard");
      std::string dir = normal.substr(0, normal.rfind('/'));
      EXPECT_EQ(week["insts"][i], dir + "/Inst");
      EXPECT_EQ(week["voices"][i], dir + "/Voices");
      for (const char* list : {"normal", "easy", "hard"})
        EXPECT_TRUE(fs::exists(kAssets / (week[list][i].get<std::string>() + ".json")));
      for (const char* list : {"insts", "voices"})
        EXPECT_TRUE(fs::exists(kAssets / (week[list][i].get<std::string>() + ".ogg")));
      // The set outlives the week loop, so a song repeated anywhere in the catalogue fails.
      EXPECT_TRUE(seen.insert(normal).second) << normal << " is in two weeks";
    }
  }
}

TEST_F(Catalogue, CardsHaveSafeUniqueNamesAndFairPrices) {
  // Names already taken by progress keys; a song name must not equal one of them, nor have the
  // form of the week and price keys tested below.
  const std::set<std::string> fixedKeys = {
      "coins",   "gamemode",         "Week",           "diff", "freeplaysong",
      "GDPRSET", "weekrunfirsttime", "runForFirstTime"};
  // Used with regex_match, which must match the whole name: "week3price" is refused, "Old
  // week3price" is not.
  const std::regex weekKey("week[0-9]+(unlocked|price)");
  std::set<std::string> names;
  std::vector<int> weekPrices(kWeeks, 0);
  for (std::size_t k = 0; k < cards.size(); ++k) {
    const json& card = cards[k];
    std::string name = card.at("songNames");
    int price = card.at("price"), week = card.at("week");
    EXPECT_FALSE(name.empty());
    EXPECT_EQ(fixedKeys.count(name), 0u) << name;
    EXPECT_FALSE(std::regex_match(name, weekKey)) << name;
    // The length is tested first because size() - 6 would wrap around for a shorter name and make
    // substr throw.
    EXPECT_FALSE(name.size() >= 6 && name.substr(name.size() - 6) == "_price") << name;
    EXPECT_TRUE(names.insert(name).second) << name << " is used twice";
    EXPECT_GE(price, 25) << name;
    EXPECT_EQ(price % 25, 0) << name;
    // Fatal checks, because the week indexes weekPrices next.
    ASSERT_GE(week, 0);
    ASSERT_LT(week, kWeeks);
    weekPrices[week] = std::max(weekPrices[week], price);
    std::string logo = card.at("playerLogos");
    EXPECT_EQ(logo.rfind("Logos/", 0), 0u) << logo;
  }
  // Compares the dearest card of each week, so single prices may overlap between weeks. A week
  // without cards keeps 0 and fails here.
  for (int w = 1; w < kWeeks; ++w) EXPECT_GT(weekPrices[w], weekPrices[w - 1]) << "week " << w;
}

TEST_F(Catalogue, FreePlayListsMatchTheCardsInOrder) {
  for (const char* list : {"listSongData", "listInst", "listVoices"})
    ASSERT_EQ(all.at(list).size(), static_cast<std::size_t>(kSongs)) << list;
  for (int i = 0; i < kSongs; ++i) {
    // Position i must mean the same song in every list and in the cards, so the chart's own title
    // is compared with the card's name.
    std::string chartPath = all["listSongData"][i];
    json chart = ReadJson(chartPath);
    EXPECT_EQ(chart["song"]["song"], cards[i]["songNames"]) << "free-play index " << i;
    std::string dir = chartPath.substr(0, chartPath.rfind('/'));
    EXPECT_EQ(all["listInst"][i], dir + "/Inst");
    EXPECT_EQ(all["listVoices"][i], dir + "/Voices");
    // The card's week is the week whose list holds the song.
    const json& normal = weeks.at(cards[i]["week"].get<int>())["normal"];
    EXPECT_NE(std::find(normal.begin(), normal.end(), chartPath), normal.end()) << chartPath;
  }
}

TEST_F(Catalogue, StoryMenuNamesEachWeekAndItsSongs) {
  json menu = ReadJson("Menus/StoryWeeks");
  ASSERT_EQ(menu.at("weeksNames").size(), static_cast<std::size_t>(kWeeks));
  ASSERT_EQ(menu.at("songsWeeks").size(), static_cast<std::size_t>(kWeeks));
  EXPECT_EQ(menu.at("difficulties"), json::parse(R"(["NORMAL","EASY","HARD"])"));
  for (int w = 0; w < kWeeks; ++w) {
    // Joins the titles in the week's order with a separator between them only: three songs give
    // two separators and none at the end.
    std::string expected;
    for (const json& path : weeks[w]["normal"]) {
      if (!expected.empty()) expected += "\\n";  // backslash and n, as the menu expects
      expected += ReadJson(path)["song"]["song"].get<std::string>();
    }
    EXPECT_EQ(menu["songsWeeks"][w], expected);
    EXPECT_FALSE(menu["weeksNames"][w].get<std::string>().empty());
  }
}

TEST_F(Catalogue, ChartsFitTheirSongAndGrowDenserWithDifficulty) {
  for (const json& week : weeks) {
    for (int i = 0; i < 3; ++i) {
      std::string name = week["normal"][i];
      // The chart times are in milliseconds too, so they compare directly with these lengths.
      double instMs = OggLengthMs(week["insts"][i]), voicesMs = OggLengthMs(week["voices"][i]);
      EXPECT_GE(instMs, 60000) << name;
      EXPECT_LE(instMs, 120000) << name;
      // The vocal track decides when later weeks end, so it must not stop early.
      EXPECT_NEAR(voicesMs, instMs, 1.0) << name;

      std::map<std::string, std::vector<Entry>> byDiff;
      for (const char* diff : {"normal", "easy", "hard"}) {
        json chart = ReadJson(week[diff][i]);
        for (const json& section : chart["song"]["notes"]) {
          EXPECT_EQ(section.at("lengthInSteps"), 16);
          EXPECT_EQ(section.at("typeOfSection"), 0);
        }
        std::vector<Entry> entries = Entries(chart);
        ASSERT_FALSE(entries.empty()) << name << " " << diff;
        EXPECT_TRUE(std::is_sorted(entries.begin(), entries.end())) << name << " " << diff;
        EXPECT_GE(entries.front().time, 2500) << name << " " << diff;
        for (const Entry& e : entries) {
          EXPECT_TRUE(e.lane == 0 || e.lane == 1 || e.lane == 2 || e.lane == 3)
              << name << " " << diff << " at " << e.time;
          EXPECT_GE(e.hold, 0);
          // A hold must end within the track, not just begin there: an entry at 69900 with a hold
          // of 200 ends at 70100 and fails in a 70000 ms song.
          EXPECT_LE(e.time + e.hold, instMs) << name << " " << diff << " at " << e.time;
        }
        byDiff[diff] = entries;
      }
      auto playerTimes = [](const std::vector<Entry>& v) {
        // A set merges entries at the same time, so the comparisons below count distinct moments,
        // not notes. Its sorted order is also what std::includes requires.
        std::set<double> t;
        for (const Entry& e : v)
          if (e.player) t.insert(e.time);
        return t;
      };
      std::set<double> easy = playerTimes(byDiff["easy"]), normal = playerTimes(byDiff["normal"]),
                       hard = playerTimes(byDiff["hard"]);
      EXPECT_LT(easy.size(), normal.size()) << name;
      EXPECT_LT(normal.size(), hard.size()) << name;
      // Easier charts keep a subset of the notes that hard sings, so every entry is heard.
      EXPECT_TRUE(std::includes(hard.begin(), hard.end(), normal.begin(), normal.end())) << name;
      EXPECT_TRUE(std::includes(normal.begin(), normal.end(), easy.begin(), easy.end())) << name;
      // The opponent's part does not change with the player's difficulty.
      auto opponent = [](const std::vector<Entry>& v) {
        // Keeps lane and hold as well as time, so the opponent's part must be identical, not
        // merely sung at the same moments.
        std::vector<std::vector<double>> out;
        for (const Entry& e : v)
          if (!e.player) out.push_back({e.time, e.lane, e.hold});
        return out;
      };
      EXPECT_EQ(opponent(byDiff["easy"]), opponent(byDiff["hard"])) << name;
      EXPECT_FALSE(opponent(byDiff["hard"]).empty()) << name;
    }
  }
}

// A receptor's hit window stays open 0.4 s after a note enters it, so a lane's next note must come
// later than that after the previous note, and after a hold's end; and even a perfect player must
// be able to beat the score bar's drift, on easy with only about half of the notes left.
TEST_F(Catalogue, EveryChartGivesEachNoteItsOwnWindowAndEnoughHitsToWin) {
  // Just above the 400 ms window, leaving 50 ms to spare. A note at 3000 with a hold of 200 frees
  // its lane at 3000 + 200 + 450 = 3650.
  constexpr double kLaneRestMs = 450;
  for (const json& week : weeks) {
    for (int i = 0; i < 3; ++i) {
      const double seconds = OggLengthMs(week["insts"][i]) / 1000.0;
      for (const char* diff : {"normal", "easy", "hard"}) {
        const std::string name = week[diff][i];
        std::vector<Entry> entries = Entries(ReadJson(name));
        std::map<int, double> laneFreeAt;
        int player = 0;
        for (const Entry& e : entries) {
          // Opponent entries neither occupy a player's lane nor count as hits.
          if (!e.player) continue;
          ++player;
          const int lane = static_cast<int>(e.lane);
          if (laneFreeAt.count(lane)) {
            EXPECT_GE(e.time, laneFreeAt[lane]) << name << ": lane " << lane << " at " << e.time;
          }
          laneFreeAt[lane] = e.time + e.hold + kLaneRestMs;
        }
        // Won when 0.5 + 0.01 per second - 0.04 per hit ends below 0.5, here by at least 0.1.
        // Easy keeps about half of its entries, and must survive a draw well under half.
        const double needed = std::string(diff) == "easy" ? 0.65 * seconds : seconds / 4 + 2.5;
        // Solving 0.5 + 0.01 s - 0.04 h = 0.4 for the hits h gives s / 4 + 2.5. An 80 s song needs
        // 22.5, so at least 23 entries; on easy it needs 0.65 x 80 = 52.
        EXPECT_GE(player, needed) << name << ": " << player << " player entries in " << seconds
                                  << " s";
      }
    }
  }
}

TEST_F(Catalogue, LongSungNotesAreHolds) {
  json chart = ReadJson(weeks[0]["hard"][0]);
  int holds = 0;
  // The comparison adds 1 for an entry with a hold and 0 for a plain note.
  for (const Entry& e : Entries(chart)) holds += e.hold > 0;
  EXPECT_GT(holds, 0) << "every phrase ends on a long note";
}

TEST_F(Catalogue, FitsTheDownloadBudget) {
  std::uintmax_t bytes = 0;
  // Counts everything below Songs, charts as well as audio; the limit is in decimal megabytes.
  for (const auto& e : fs::recursive_directory_iterator(kAssets / "Songs"))
    if (e.is_regular_file()) bytes += e.file_size();
  EXPECT_LT(bytes, 60u * 1000 * 1000);
}

}  // namespace
