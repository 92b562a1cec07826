/*
 * Runs chart files through ReadChart and ValidateChart and prints either a verdict or a summary.
 * LoadChart is the gate both commands share: it writes the reasons for a refusal and returns
 * nothing, which they turn into status 1. Only a chart without problems goes on to Summarise,
 * whose counts are then printed as text or as JSON. All output goes to the stream handed in, and
 * nothing is kept between calls.
 */
#include "app/chart_commands.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>

#include "app/script.hpp"
#include "content/chart.hpp"

namespace arrowsong {

namespace {

// Indexed by lane number, the same index Summarise counts under, so the order here decides which
// count gets which name.
constexpr std::array<const char*, kLaneCount> kLaneNames = {"left", "down", "up", "right"};

// A directory or a missing file gives nothing instead of throwing, since the check takes an error
// code. An empty file is not a failure: it comes back as an empty string and is left for the
// parser to judge.
std::optional<std::string> ReadFile(const std::string& file) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return std::move(text).str();
}

// Reads a chart as the game does; on failure writes the problems and returns nothing.
std::optional<Root> LoadChart(const std::string& file, std::ostream& out) {
  const std::optional<std::string> text = ReadFile(file);
  if (!text) {
    out << file << ": cannot open\n";
    return std::nullopt;
  }
  Root root;
  try {
    root = ReadChart(*text);
  } catch (const JsonError& e) {
    out << file << ": " << e.what() << '\n';
    return std::nullopt;
  }
  const std::vector<ChartProblem> problems = ValidateChart(root);
  // Every problem is printed before the chart is refused, so one run shows all there is to mend.
  for (const ChartProblem& p : problems)
    out << file << ": " << p.where << ": " << p.problem << '\n';
  if (!problems.empty()) return std::nullopt;
  return root;
}

// The shortest text that reads back as the same float: 1.1, not 1.100000023841858.
std::string FloatText(float v) {
  // to_chars writes no terminating zero, so the string is cut at r.ptr. The shortest form of a
  // float is far under 32 characters, so the buffer cannot run out.
  std::array<char, 32> buf{};
  const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), v);
  return std::string(buf.data(), r.ptr);
}

// Goes by way of the text because a float widened straight to double would carry its rounding
// error into the JSON as extra digits.
nlohmann::json FloatJson(float v) { return std::strtod(FloatText(v).c_str(), nullptr); }

// The lane counts and entriesOnNoLane together add up to the player and opponent entries. Both
// times stay empty when the chart has no entries.
struct ChartSummary {
  int playerSections = 0;
  int playerEntries = 0;
  int opponentSections = 0;
  int opponentEntries = 0;
  std::array<int, kLaneCount> lanes{};
  int entriesOnNoLane = 0;
  int holdEntries = 0;
  std::optional<float> firstTime;
  std::optional<float> lastTime;
};

ChartSummary Summarise(const Song& song) {
  ChartSummary s;
  for (const ChartSection& section : song.notes) {
    const int entries = static_cast<int>(section.sectionNotes.size());
    if (section.mustHitSection) {
      ++s.playerSections;
      s.playerEntries += entries;
    } else {
      ++s.opponentSections;
      s.opponentEntries += entries;
    }
    for (const std::vector<float>& entry : section.sectionNotes) {
      // The lane is stored as a float and compared exactly: 2.0 counts as "up", while 2.5 or -1
      // matches no lane.
      const float lane = entry.at(kNoteEntryLane);
      bool onLane = false;
      for (int l = 0; l < kLaneCount; ++l) {
        if (lane == static_cast<float>(l)) {
          ++s.lanes[static_cast<std::size_t>(l)];
          onLane = true;
        }
      }
      if (!onLane) ++s.entriesOnNoLane;
      if (entry.at(kNoteEntryHold) > 0.0f) ++s.holdEntries;
      const float time = entry.at(kNoteEntryTime);
      // Takes the least and greatest rather than the first and last read, so order does not
      // matter: 800, 300, 500 gives 300 and 800.
      s.firstTime = s.firstTime ? std::min(*s.firstTime, time) : time;
      s.lastTime = s.lastTime ? std::max(*s.lastTime, time) : time;
    }
  }
  return s;
}

}  // namespace

int ChartCheckCommand(const std::vector<std::string>& files, std::ostream& out) {
  int status = 0;
  for (const std::string& file : files) {
    if (LoadChart(file, out)) {
      out << file << ": ok\n";
    } else {
      status = 1;
    }
  }
  return status;
}

int ChartInfoCommand(const std::string& file, bool json, std::ostream& out) {
  const std::optional<Root> root = LoadChart(file, out);
  if (!root) return 1;
  const Song& song = root->song;
  const ChartSummary s = Summarise(song);

  if (json) {
    // nlohmann's default object sorts its keys, so the printed order is alphabetical, not the
    // order written here.
    nlohmann::json lanes = nlohmann::json::object();
    for (std::size_t l = 0; l < kLaneNames.size(); ++l) lanes[kLaneNames[l]] = s.lanes[l];
    const nlohmann::json info = {
        {"title", song.song},
        {"speed", FloatJson(song.speed)},
        {"playerSections", s.playerSections},
        {"playerEntries", s.playerEntries},
        {"opponentSections", s.opponentSections},
        {"opponentEntries", s.opponentEntries},
        {"lanes", lanes},
        {"entriesOnNoLane", s.entriesOnNoLane},
        {"holdEntries", s.holdEntries},
        {"firstTime", s.firstTime ? FloatJson(*s.firstTime) : nullptr},
        {"lastTime", s.lastTime ? FloatJson(*s.lastTime) : nullptr},
    };
    out << info.dump(2) << '\n';
    return 0;
  }

  out << "title: " << EscapeBytes(song.song) << '\n';
  out << "speed: " << FloatText(song.speed) << '\n';
  out << "player sections: " << s.playerSections << ", entries: " << s.playerEntries << '\n';
  out << "opponent sections: " << s.opponentSections << ", entries: " << s.opponentEntries << '\n';
  out << "lanes:";
  for (std::size_t l = 0; l < kLaneNames.size(); ++l)
    out << (l ? ", " : " ") << kLaneNames[l] << ' ' << s.lanes[l];
  out << '\n';
  out << "entries on no lane: " << s.entriesOnNoLane << '\n';
  out << "hold entries: " << s.holdEntries << '\n';
  out << "first time: " << (s.firstTime ? FloatText(*s.firstTime) + " ms" : std::string("none"))
      << '\n';
  out << "last time: " << (s.lastTime ? FloatText(*s.lastTime) + " ms" : std::string("none"))
      << '\n';
  return 0;
}

}  // namespace arrowsong
