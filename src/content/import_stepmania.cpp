// StepMania .sm and .ssc: the dance-single charts, with BPM changes, stops, delays and the offset
// worked into absolute milliseconds of the music.

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <optional>
#include <sstream>

#include "content/import_song.hpp"
#include "content/player_songs.hpp"

namespace arrowsong {
namespace fs = std::filesystem;
namespace {

struct Tag {
  std::string name;  // upper case
  std::string value;
};

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string StripComments(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '/' && i + 1 < text.size() && text[i + 1] == '/') {
      while (i < text.size() && text[i] != '\n') ++i;
      if (i < text.size()) out += '\n';
      continue;
    }
    out += text[i];
  }
  return out;
}

// `#NAME:value;` pairs in order. A value missing its ';' ends where the next line starts a tag.
std::vector<Tag> Tags(const std::string& raw) {
  const std::string text = StripComments(raw);
  std::vector<Tag> tags;
  std::size_t i = text.find('#');
  while (i != std::string::npos) {
    const std::size_t colon = text.find(':', i);
    if (colon == std::string::npos) break;
    Tag t;
    t.name = Upper(TrimSpace(text.substr(i + 1, colon - i - 1)));
    std::size_t end = colon + 1;
    while (end < text.size() && text[end] != ';') {
      if (text[end] == '#' && (text[end - 1] == '\n' || text[end - 1] == '\r')) break;
      ++end;
    }
    t.value = text.substr(colon + 1, end - colon - 1);
    tags.push_back(std::move(t));
    i = end < text.size() ? text.find('#', end) : std::string::npos;
  }
  return tags;
}

double Number(const std::string& text, const std::string& what) {
  const std::string t = TrimSpace(text);
  char* end = nullptr;
  const double v = std::strtod(t.c_str(), &end);
  if (t.empty() || end != t.c_str() + t.size() || !std::isfinite(v))
    throw ImportError(what + ": \"" + t + "\" is not a number");
  return v;
}

// "beat=value,beat=value".
std::vector<std::pair<double, double>> Pairs(const std::string& text, const std::string& what) {
  std::vector<std::pair<double, double>> out;
  std::stringstream in(text);
  std::string item;
  while (std::getline(in, item, ',')) {
    if (TrimSpace(item).empty()) continue;
    const auto eq = item.find('=');
    if (eq == std::string::npos)
      throw ImportError(what + ": \"" + TrimSpace(item) + "\" has no '='");
    out.emplace_back(Number(item.substr(0, eq), what), Number(item.substr(eq + 1), what));
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  return out;
}

struct Timing {
  double offset = 0;                              // seconds; beat 0 is at -offset
  std::vector<std::pair<double, double>> bpms;    // beat, beats per minute
  std::vector<std::pair<double, double>> stops;   // beat, seconds (after the beat's notes)
  std::vector<std::pair<double, double>> delays;  // beat, seconds (before the beat's notes)
  bool warps = false;

  // Seconds of the music at `beat`. Beats before the first change run at the first tempo.
  double Seconds(double beat) const {
    double t = 0;
    if (beat < 0) {
      t = beat * 60.0 / bpms[0].second;
    } else {
      for (std::size_t i = 0; i < bpms.size(); ++i) {
        const double from = i == 0 ? 0.0 : bpms[i].first;
        const double to = i + 1 < bpms.size() ? bpms[i + 1].first : beat;
        if (beat <= from) break;
        t += (std::min(beat, to) - from) * 60.0 / bpms[i].second;
      }
    }
    for (const auto& [at, s] : stops)
      if (at < beat) t += s;
    for (const auto& [at, s] : delays)
      if (at <= beat) t += s;
    return t - offset;
  }
};

std::optional<Timing> ReadTiming(const std::vector<Tag>& tags, std::size_t from, std::size_t to,
                                 const std::string& origin, std::optional<Timing> base) {
  Timing t = base.value_or(Timing{});
  bool any = false;
  for (std::size_t i = from; i < to; ++i) {
    const Tag& tag = tags[i];
    if (tag.name == "OFFSET") {
      t.offset = Number(tag.value, origin + ": #OFFSET");
      any = true;
    } else if (tag.name == "BPMS") {
      t.bpms = Pairs(tag.value, origin + ": #BPMS");
      any = true;
    } else if (tag.name == "STOPS" || tag.name == "FREEZES") {
      t.stops = Pairs(tag.value, origin + ": #STOPS");
      any = true;
    } else if (tag.name == "DELAYS") {
      t.delays = Pairs(tag.value, origin + ": #DELAYS");
      any = true;
    } else if (tag.name == "WARPS") {
      t.warps = !Pairs(tag.value, origin + ": #WARPS").empty();
      any = true;
    }
  }
  if (!any && !base) return std::nullopt;
  return t;
}

struct Candidate {
  std::string stepsType, difficulty, data;
  double meter = 0;
  std::optional<Timing> timing;  // a chart's own timing (.ssc split timing)
};

// Where a StepMania difficulty goes, and how it ranks against another one going there.
std::optional<std::pair<int, int>> Slot(const std::string& difficulty) {
  const std::string d = Upper(TrimSpace(difficulty));
  if (d == "BEGINNER") return std::make_pair(kDiffEasy, 0);
  if (d == "EASY") return std::make_pair(kDiffEasy, 1);
  if (d == "MEDIUM") return std::make_pair(kDiffNormal, 0);
  if (d == "HARD") return std::make_pair(kDiffHard, 0);
  if (d == "CHALLENGE") return std::make_pair(kDiffHard, 1);
  return std::nullopt;
}

std::vector<ChartNote> ReadNotes(const std::string& data, const Timing& timing,
                                 const std::string& origin, std::map<std::string, int>& leftOut) {
  std::vector<ChartNote> notes;
  std::array<std::optional<std::size_t>, 4> open{};  // hold heads waiting for their tails
  std::stringstream measures(data);
  std::string measure;
  int m = 0;
  while (std::getline(measures, measure, ',')) {
    std::vector<std::string> rows;
    std::stringstream lines(measure);
    std::string line;
    while (std::getline(lines, line)) {
      line = TrimSpace(line);
      if (!line.empty()) rows.push_back(line);
    }
    for (std::size_t r = 0; r < rows.size(); ++r) {
      const std::string& row = rows[r];
      if (row.size() != 4)
        throw ImportError(origin + ": measure " + std::to_string(m + 1) + " has the row \"" + row +
                          "\", not four columns");
      const double beat = 4.0 * m + 4.0 * static_cast<double>(r) / static_cast<double>(rows.size());
      const double ms = timing.Seconds(beat) * 1000.0;
      for (int lane = 0; lane < 4; ++lane) {
        switch (row[static_cast<std::size_t>(lane)]) {
          case '0': break;
          case '1': notes.push_back({ms, lane, 0}); break;
          case '2':
          case '4':
            notes.push_back({ms, lane, 0});
            open[static_cast<std::size_t>(lane)] = notes.size() - 1;
            break;
          case '3':
            if (auto& head = open[static_cast<std::size_t>(lane)]) {
              notes[*head].holdMs = ms - notes[*head].ms;
              head.reset();
            }
            break;
          case 'M': ++leftOut["mines"]; break;
          case 'L': ++leftOut["lifts"]; break;
          case 'F': ++leftOut["fakes"]; break;
          default: ++leftOut["unknown note marks"]; break;
        }
      }
    }
    ++m;
  }
  return notes;
}

// A file in `dir` by name, ignoring letter case (packs made on other systems mix it).
std::optional<fs::path> FindIn(const fs::path& dir, const std::string& name) {
  std::error_code ec;
  if (fs::is_regular_file(dir / name, ec)) return dir / name;
  const std::string want = Upper(name);
  for (const auto& e : fs::directory_iterator(dir, ec))
    if (Upper(e.path().filename().string()) == want && e.is_regular_file(ec)) return e.path();
  return std::nullopt;
}

}  // namespace

ImportedSong ReadStepMania(const fs::path& file) {
  const std::string origin = file.filename().string();
  const std::vector<Tag> tags = Tags(ReadSourceText(file));
  const bool ssc = Upper(file.extension().string()) == ".SSC";
  ImportedSong song;
  std::string music;
  std::size_t headerEnd = tags.size();
  for (std::size_t i = 0; i < tags.size(); ++i)
    if (tags[i].name == "NOTEDATA" || (!ssc && tags[i].name == "NOTES")) {
      headerEnd = i;
      break;
    }
  for (std::size_t i = 0; i < headerEnd; ++i) {
    if (tags[i].name == "TITLE") song.title = TrimSpace(tags[i].value);
    if (tags[i].name == "ARTIST") song.artist = TrimSpace(tags[i].value);
    if (tags[i].name == "TITLETRANSLIT") song.titleTranslit = TrimSpace(tags[i].value);
    if (tags[i].name == "ARTISTTRANSLIT") song.artistTranslit = TrimSpace(tags[i].value);
    if (tags[i].name == "MUSIC") music = TrimSpace(tags[i].value);
  }
  const Timing songTiming = *ReadTiming(tags, 0, headerEnd, origin, Timing{});

  std::vector<Candidate> candidates;
  if (ssc) {
    for (std::size_t i = headerEnd; i < tags.size();) {
      std::size_t end = i + 1;
      while (end < tags.size() && tags[end].name != "NOTEDATA") ++end;
      Candidate c;
      for (std::size_t k = i + 1; k < end; ++k) {
        const Tag& t = tags[k];
        if (t.name == "STEPSTYPE") c.stepsType = TrimSpace(t.value);
        if (t.name == "DIFFICULTY") c.difficulty = TrimSpace(t.value);
        if (t.name == "METER") c.meter = Number(t.value, origin + ": #METER");
        if (t.name == "NOTES") c.data = t.value;
      }
      // A chart's own timing replaces only what it gives.
      c.timing = ReadTiming(tags, i + 1, end, origin, songTiming);
      candidates.push_back(std::move(c));
      i = end;
    }
  } else {
    for (std::size_t i = headerEnd; i < tags.size(); ++i) {
      if (tags[i].name != "NOTES") continue;
      std::vector<std::string> parts;
      std::stringstream in(tags[i].value);
      std::string part;
      while (std::getline(in, part, ':')) parts.push_back(part);
      if (parts.size() < 6) throw ImportError(origin + ": a #NOTES has fewer than six fields");
      Candidate c;
      c.stepsType = TrimSpace(parts[0]);
      c.difficulty = TrimSpace(parts[2]);
      c.meter = std::atof(TrimSpace(parts[3]).c_str());
      c.data = parts[5];
      candidates.push_back(std::move(c));
    }
  }

  // Per slot: the chosen candidate's rank and meter.
  std::array<std::optional<std::pair<std::pair<int, double>, std::size_t>>, 3> chosen;
  int otherTypes = 0;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const Candidate& c = candidates[i];
    if (Upper(c.stepsType) != "DANCE-SINGLE") {
      ++otherTypes;
      continue;
    }
    const auto slot = Slot(c.difficulty);
    if (!slot) {
      ++song.leftOut["the " + (c.difficulty.empty() ? std::string("unnamed") : c.difficulty) +
                     " chart"];
      continue;
    }
    const auto rank = std::make_pair(slot->second, c.meter);
    auto& best = chosen[static_cast<std::size_t>(slot->first)];
    if (best) {
      const Candidate& had = candidates[best->second];
      if (rank > best->first) {
        ++song.leftOut["the " + had.difficulty + " chart"];
        best = std::make_pair(rank, i);
      } else {
        ++song.leftOut["the " + c.difficulty + " chart"];
      }
    } else {
      best = std::make_pair(rank, i);
    }
  }
  if (otherTypes) song.leftOut["charts that are not dance-single"] += otherTypes;
  bool any = false;
  for (const auto& c : chosen) any |= c.has_value();
  if (!any) {
    bool single = false;
    for (const Candidate& c : candidates) single |= Upper(c.stepsType) == "DANCE-SINGLE";
    throw ImportError(origin + (single ? ": no Beginner, Easy, Medium, Hard or Challenge "
                                         "dance-single chart"
                                       : ": no dance-single chart"));
  }
  for (int diff : kDiffsEasyFirst) {
    const auto& c = chosen[static_cast<std::size_t>(diff)];
    if (!c) continue;
    const Candidate& cand = candidates[c->second];
    const Timing& timing = cand.timing ? *cand.timing : songTiming;
    const std::string where = origin + " (" + cand.difficulty + ")";
    if (timing.bpms.empty()) throw ImportError(where + ": no #BPMS");
    for (const auto& [beat, bpm] : timing.bpms)
      if (!(bpm > 0))
        throw ImportError(where + ": the BPM " + std::to_string(bpm) +
                          " is not positive (negative BPMs are not read)");
    if (timing.warps) throw ImportError(where + ": warps are not read");
    ImportedChart chart;
    chart.diff = diff;
    chart.notes = ReadNotes(cand.data, timing, where, song.leftOut);
    if (chart.notes.empty()) throw ImportError(where + ": the chart has no notes");
    song.charts.push_back(std::move(chart));
  }

  if (music.empty()) throw ImportError(origin + ": no #MUSIC file named");
  const auto found = FindIn(file.parent_path(), music);
  if (!found)
    throw ImportError(origin + ": the music file \"" + music + "\" named by #MUSIC is missing");
  song.audioFile = *found;
  song.audioName = music;
  if (song.title.empty()) song.title = song.titleTranslit;
  if (song.title.empty()) song.title = file.stem().string();
  return song;
}

}  // namespace arrowsong
