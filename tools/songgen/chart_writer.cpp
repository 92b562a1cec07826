#include "chart_writer.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <utility>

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

// The pitch order of the lanes, lowest first: a phrase's lowest notes go down, its highest up.
constexpr int kLanesByPitch[4] = {kDown, kLeft, kRight, kUp};

int PitchRank(int lane) {
  for (int r = 0; r < 4; ++r)
    if (kLanesByPitch[r] == lane) return r;
  return 0;
}

// A receptor keeps its hit window open 0.4 s after a note enters it, so a lane's next note must
// come later than that, after the previous note's start and after a hold's end.
constexpr int kLaneRestMs = 450;

// The game drops about half of the player's notes on easy, at random; this many entries per second
// still leave enough hits to win when the draw is unkind.
constexpr double kEasyEntriesPerSecond = 0.7;

// The score bar starts at 0.5, rises this much per second of play and falls this much per hit; a
// song is won when it ends below where it started. Charts leave kWinMargin of room for misses.
constexpr double kBarRisePerSecond = 0.01;
constexpr double kBarFallPerHit = 0.04;
constexpr double kWinMargin = 0.1;

int MinHitsToWin(double seconds) {
  return static_cast<int>(std::ceil((kBarRisePerSecond * seconds + kWinMargin) / kBarFallPerHit));
}

// Lanes that follow the melody's contour: up for a leap up, right for a step up, the same lane for
// a repeat, left for a step down, down for a leap down. With `spaced`, a lane still busy with the
// note before takes its nearest free neighbour in pitch order, leaning the way the melody moves,
// and a note with every lane busy is left out.
std::vector<ChartEntry> PlaceNotes(const Composition& c, const std::vector<std::size_t>& indices,
                                   bool spaced) {
  std::vector<ChartEntry> out;
  int phrase = -1, prevMidi = 0, prevLane = kLeft, low = 0, high = 0;
  int freeAt[4] = {0, 0, 0, 0};
  for (std::size_t k = 0; k < indices.size(); ++k) {
    const VocalNote& n = c.notes[indices[k]];
    int lane, direction;
    if (n.phrase != phrase) {
      // A phrase's first note takes its lane from where it sits in the phrase's range.
      phrase = n.phrase;
      low = high = n.midi;
      for (std::size_t j = k; j < indices.size() && c.notes[indices[j]].phrase == phrase; ++j) {
        low = std::min(low, c.notes[indices[j]].midi);
        high = std::max(high, c.notes[indices[j]].midi);
      }
      double pos = high == low ? 0.5 : static_cast<double>(n.midi - low) / (high - low);
      lane = pos < 0.25 ? kDown : pos < 0.5 ? kLeft : pos < 0.75 ? kRight : kUp;
      direction = pos < 0.5 ? 1 : -1;
    } else {
      int step = n.midi - prevMidi;
      if (step >= kLeapSemitones)
        lane = kUp;
      else if (step > 0)
        lane = kRight;
      else if (step == 0)
        lane = prevLane;
      else if (step > -kLeapSemitones)
        lane = kLeft;
      else
        lane = kDown;
      direction = step > 0 ? 1 : step < 0 ? -1 : (PitchRank(lane) < 2 ? 1 : -1);
    }
    const int holdMs = n.sungMs >= kMinHoldMs ? n.sungMs : 0;
    if (spaced) {
      const int want = PitchRank(lane);
      int chosen = -1;
      for (int dist = 0; dist < 4 && chosen < 0; ++dist)
        for (int r : {want + direction * dist, want - direction * dist})
          if (chosen < 0 && r >= 0 && r < 4 && freeAt[kLanesByPitch[r]] <= n.onsetMs)
            chosen = kLanesByPitch[r];
      if (chosen < 0) continue;
      lane = chosen;
      freeAt[lane] = n.onsetMs + holdMs + kLaneRestMs;
    }
    prevMidi = n.midi;
    prevLane = lane;
    out.push_back({n.onsetMs, lane, holdMs, n.bar});
  }
  return out;
}

// Places every note it can. Where a fast run leaves no lane free for a beat or an eighth, a
// sixteenth of that run gives way instead, so the easier charts never lose the note.
std::vector<ChartEntry> PlaceHard(const Composition& c, std::vector<std::size_t> indices) {
  for (;;) {
    std::vector<ChartEntry> placed = PlaceNotes(c, indices, true);
    std::size_t k = 0, p = 0;
    for (; k < indices.size(); ++k) {
      if (p < placed.size() && placed[p].timeMs == c.notes[indices[k]].onsetMs) {
        ++p;
        continue;
      }
      if (c.notes[indices[k]].detail < kSixteenth) break;
    }
    if (k == indices.size()) return placed;
    const int droppedAt = c.notes[indices[k]].onsetMs;
    std::size_t yield = k;
    for (std::size_t j = k; j-- > 0 && c.notes[indices[j]].onsetMs > droppedAt - kLaneRestMs;)
      if (c.notes[indices[j]].detail == kSixteenth) {
        yield = j;
        break;
      }
    if (yield == k) return placed;  // nothing faster to give way: this note stays out
    indices.erase(indices.begin() + static_cast<long>(yield));
  }
}

// The order in which thinning keeps the placed notes: beats first, then eighths, then sixteenths;
// within each, a bit-reversed order, so that any first few of them spread evenly over the song.
std::vector<std::size_t> RankForThinning(const Composition& c,
                                         const std::vector<ChartEntry>& placed) {
  std::vector<std::size_t> indices;
  for (const ChartEntry& e : placed)
    for (std::size_t i = 0; i < c.notes.size(); ++i)
      if (c.notes[i].singer == Singer::Player && c.notes[i].onsetMs == e.timeMs)
        indices.push_back(i);
  std::vector<std::size_t> ranked;
  for (int detail = kOnBeat; detail <= kSixteenth; ++detail) {
    std::vector<std::size_t> level;
    for (std::size_t i : indices)
      if (c.notes[i].detail == detail) level.push_back(i);
    std::size_t bits = 0;
    while ((std::size_t{1} << bits) < level.size()) ++bits;
    std::vector<std::pair<std::size_t, std::size_t>> keyed;
    for (std::size_t k = 0; k < level.size(); ++k) {
      std::size_t rev = 0;
      for (std::size_t b = 0; b < bits; ++b)
        if (k & (std::size_t{1} << b)) rev |= std::size_t{1} << (bits - 1 - b);
      keyed.push_back({rev, level[k]});
    }
    std::sort(keyed.begin(), keyed.end());
    for (const auto& [rev, i] : keyed) ranked.push_back(i);
  }
  return ranked;
}

// Places the first notes of `ranked`, taking more of them until at least `target` find a lane.
std::vector<ChartEntry> PlaceAtLeast(const Composition& c, const std::vector<std::size_t>& ranked,
                                     int target) {
  for (std::size_t take = std::min<std::size_t>(std::max(target, 0), ranked.size());; ++take) {
    std::vector<std::size_t> chosen(ranked.begin(), ranked.begin() + static_cast<long>(take));
    std::sort(chosen.begin(), chosen.end());
    std::vector<ChartEntry> placed = PlaceNotes(c, chosen, true);
    if (static_cast<int>(placed.size()) >= target) return placed;
    if (take == ranked.size())
      throw std::runtime_error("only " + std::to_string(placed.size()) + " of " +
                               std::to_string(target) + " chart entries find a free lane");
  }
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
  std::vector<std::size_t> opponent, player;
  for (std::size_t i = 0; i < c.notes.size(); ++i)
    (c.notes[i].singer == Singer::Player ? player : opponent).push_back(i);

  // Each easier chart is picked from the notes the harder one could place, so every easy entry is
  // also a normal one and every normal entry a hard one.
  std::vector<ChartEntry> out = PlaceHard(c, player);
  if (d != Difficulty::Hard) {
    const std::vector<std::size_t> ranked = RankForThinning(c, out);
    const double seconds = c.lengthMs / 1000.0;
    const int hardCount = static_cast<int>(out.size());
    const int minHits = MinHitsToWin(seconds);
    int easyBase = 0, normalBase = 0;
    for (std::size_t i : ranked) {
      easyBase += c.notes[i].detail <= MaxDetail(Difficulty::Easy);
      normalBase += c.notes[i].detail <= MaxDetail(Difficulty::Normal);
    }
    const int easyTarget =
        std::max(easyBase, static_cast<int>(std::ceil(kEasyEntriesPerSecond * seconds)));
    const int normalTarget =
        std::min(std::max({normalBase, easyTarget + 1, minHits}), hardCount - 1);
    if (normalTarget <= easyTarget || hardCount < minHits)
      throw std::runtime_error("too few sung notes for three playable charts (" +
                               std::to_string(hardCount) + " on hard, easy needs " +
                               std::to_string(easyTarget) + ")");
    out = PlaceAtLeast(c, ranked, normalTarget);
    if (static_cast<int>(out.size()) >= hardCount)
      throw std::runtime_error("normal chart is not easier than hard");
    if (d == Difficulty::Easy) {
      std::vector<std::size_t> fromNormal;
      for (std::size_t i : ranked)
        if (std::any_of(out.begin(), out.end(),
                        [&](const ChartEntry& e) { return e.timeMs == c.notes[i].onsetMs; }))
          fromNormal.push_back(i);
      out = PlaceAtLeast(c, fromNormal, easyTarget);
      if (static_cast<int>(out.size()) >= normalTarget)
        throw std::runtime_error("easy chart is not easier than normal");
    }
  }
  std::vector<ChartEntry> cues = PlaceNotes(c, opponent, false);
  out.insert(out.end(), cues.begin(), cues.end());
  std::sort(out.begin(), out.end(),
            [](const ChartEntry& a, const ChartEntry& b) { return a.timeMs < b.timeMs; });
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
         std::to_string(recipe.week) +
         "\",\"sectionLengths\":[],\"sections\":" + std::to_string(c.totalBars) +
         ",\"validScore\":true}}\n";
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
