#include "chart_writer.hpp"

#include <cmath>
#include <cstdio>

namespace songgen {
namespace {

enum Lane { kLeft = 0, kDown = 1, kUp = 2, kRight = 3 };

constexpr int kLeapSemitones = 3;

Detail MaxDetail(Difficulty d) {
  switch (d) {
    case Difficulty::Easy: return kOnBeat;
    case Difficulty::Normal: return kEighth;
    case Difficulty::Hard: return kSixteenth;
  }
  return kSixteenth;
}

// Not read by the game; a hint of how fast a chart feels.
const char* SpeedText(Difficulty d) {
  switch (d) {
    case Difficulty::Easy: return "1.3";
    case Difficulty::Normal: return "1.8";
    case Difficulty::Hard: return "2.4";
  }
  return "1.8";
}

template <typename F>
std::string JoinList(const std::vector<SongRecipe>& songs, int week, F&& item) {
  std::string out = "[";
  bool first = true;
  for (const SongRecipe& s : songs) {
    if (week >= 0 && s.week != week) continue;
    if (!first) out += ',';
    out += JsonString(item(s));
    first = false;
  }
  return out + "]";
}

}  // namespace

std::string JsonString(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    unsigned char u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", u);
      out += buf;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::vector<ChartEntry> ChartEntries(const Composition& c, Difficulty d) {
  std::vector<ChartEntry> out;
  const Detail max = MaxDetail(d);
  int phrase = -1, prevMidi = 0, prevLane = kLeft, low = 0, high = 0;
  for (std::size_t i = 0; i < c.notes.size(); ++i) {
    const VocalNote& n = c.notes[i];
    // The opponent's cues are the same in every chart; only the player's part gets easier.
    if (n.singer == Singer::Player && n.detail > max) continue;
    int lane;
    if (n.phrase != phrase) {
      // A phrase's first note takes its lane from where it sits in the phrase's range.
      phrase = n.phrase;
      low = high = n.midi;
      for (std::size_t j = i; j < c.notes.size() && c.notes[j].phrase == phrase; ++j) {
        low = std::min(low, c.notes[j].midi);
        high = std::max(high, c.notes[j].midi);
      }
      double pos = high == low ? 0.5 : static_cast<double>(n.midi - low) / (high - low);
      lane = pos < 0.25 ? kDown : pos < 0.5 ? kLeft : pos < 0.75 ? kRight : kUp;
    } else {
      int step = n.midi - prevMidi;
      if (step >= kLeapSemitones) lane = kUp;
      else if (step > 0) lane = kRight;
      else if (step == 0) lane = prevLane;
      else if (step > -kLeapSemitones) lane = kLeft;
      else lane = kDown;
    }
    prevMidi = n.midi;
    prevLane = lane;
    out.push_back({n.onsetMs, lane, n.sungMs >= kMinHoldMs ? n.sungMs : 0, n.bar});
  }
  return out;
}

std::string ChartJson(const Composition& c, const SongRecipe& recipe, Difficulty d) {
  std::vector<ChartEntry> entries = ChartEntries(c, d);
  std::string out = "{\"song\":{\"song\":" + JsonString(recipe.name) + ",\"notes\":[";
  std::size_t next = 0;
  for (int bar = 0; bar < c.totalBars; ++bar) {
    if (bar > 0) out += ',';
    out += "{\"mustHitSection\":";
    out += c.barSinger[bar] == static_cast<int>(Singer::Player) ? "true" : "false";
    out += ",\"typeOfSection\":0,\"lengthInSteps\":16,\"sectionNotes\":[";
    bool first = true;
    for (; next < entries.size() && entries[next].bar == bar; ++next) {
      const ChartEntry& e = entries[next];
      if (!first) out += ',';
      out += '[' + std::to_string(e.timeMs) + ',' + std::to_string(e.lane) + ',' +
             std::to_string(e.holdMs) + ']';
      first = false;
    }
    out += "]}";
  }
  out += "],\"bpm\":" + std::to_string(c.bpm) + ",\"speed\":" + SpeedText(d) +
         ",\"needsVoices\":true,\"player1\":\"player\",\"player2\":\"opponent" +
         std::to_string(recipe.week) + "\",\"sectionLengths\":[],\"sections\":" +
         std::to_string(c.totalBars) + ",\"validScore\":true}}\n";
  return out;
}

std::string ChartPath(const SongRecipe& s, Difficulty d) {
  std::string path = "Songs/" + s.dirName + "/" + s.slug;
  if (d == Difficulty::Easy) path += "-easy";
  if (d == Difficulty::Hard) path += "-hard";
  return path;
}
std::string InstPath(const SongRecipe& s) { return "Songs/" + s.dirName + "/Inst"; }
std::string VoicesPath(const SongRecipe& s) { return "Songs/" + s.dirName + "/Voices"; }
std::string LogoPath(const SongRecipe& s) { return "Logos/" + s.dirName; }

std::string WeekJson(const Catalogue& cat, int week) {
  auto chart = [](Difficulty d) { return [d](const SongRecipe& s) { return ChartPath(s, d); }; };
  return "{\"normal\":" + JoinList(cat.songs, week, chart(Difficulty::Normal)) +
         ",\"easy\":" + JoinList(cat.songs, week, chart(Difficulty::Easy)) +
         ",\"hard\":" + JoinList(cat.songs, week, chart(Difficulty::Hard)) +
         ",\"insts\":" + JoinList(cat.songs, week, InstPath) +
         ",\"voices\":" + JoinList(cat.songs, week, VoicesPath) + "}\n";
}

std::string FreePlayCardJson(const SongRecipe& s) {
  return "{\"playerLogos\":" + JsonString(LogoPath(s)) + ",\"songNames\":" + JsonString(s.name) +
         ",\"price\":" + std::to_string(s.price) + ",\"week\":" + std::to_string(s.week) + "}\n";
}

std::string AllFreePlaySongsJson(const Catalogue& cat) {
  auto normal = [](const SongRecipe& s) { return ChartPath(s, Difficulty::Normal); };
  return "{\"listSongData\":" + JoinList(cat.songs, -1, normal) +
         ",\"listInst\":" + JoinList(cat.songs, -1, InstPath) +
         ",\"listVoices\":" + JoinList(cat.songs, -1, VoicesPath) + "}\n";
}

std::string StoryWeeksJson(const Catalogue& cat) {
  std::string names = "[", songs = "[";
  for (std::size_t w = 0; w < cat.weekNames.size(); ++w) {
    if (w > 0) names += ',', songs += ',';
    names += JsonString(cat.weekNames[w]);
    std::string list;
    for (const SongRecipe& s : cat.songs) {
      if (s.week != static_cast<int>(w)) continue;
      // The menu turns a backslash followed by "n" into a line break.
      if (!list.empty()) list += "\\n";
      list += s.name;
    }
    songs += JsonString(list);
  }
  return "{\"weeksNames\":" + names + "],\"songsWeeks\":" + songs +
         "],\"difficulties\":[\"NORMAL\",\"EASY\",\"HARD\"]}\n";
}

}  // namespace songgen
