// StepMania .sm and .ssc: the dance-single charts, with BPM changes, stops, delays, warps, fakes
// and the offset worked into absolute milliseconds of the music.
//
// Timing runs once through each chart, row after row, with one cursor over the timing changes:
// the cost is the rows plus the changes, whatever their mix. A chart that cannot be read is left
// out with its reason and the song's other charts still come in.

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <optional>
#include <set>
#include <sstream>

#include "content/import_song.hpp"
#include "content/player_songs.hpp"

namespace arrowsong {
namespace fs = std::filesystem;
namespace {

// The format's grid: a beat is 48 rows, and every time and change lands on a row.
constexpr int kRowsPerBeat = 48;
constexpr long long kRowsPerMeasure = 4 * kRowsPerBeat;
// A lead-in longer than this is a fault in the file, not a wish for silence.
constexpr double kLongestLeadInMs = 60000;
// Charts of one difficulty read before the rest of them are left out unread.
constexpr int kTriesPerSlot = 8;
// Times that agree this closely are one moment (sums of many tempo spans drift by less).
constexpr double kSameSeconds = 1e-6;

struct Tag {
  std::string name;                 // upper case
  std::vector<std::string> params;  // split at ':', escapes resolved
  std::vector<int> paramLines;      // the line each parameter starts on
  int line = 0;                     // the line of its '#'
  std::string Value() const {
    std::string v;
    for (std::size_t i = 0; i < params.size(); ++i) v += (i ? ":" : "") + params[i];
    return v;
  }
};

std::string Upper(std::string s) {
  // The cast matters because toupper is undefined for negative values, which bytes above 127 have
  // where char is signed.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// `#NAME:param:param;` in order, in one pass. A backslash takes the next character as it is,
// `//` runs to the end of the line, and a value missing its ';' ends where a line starts a tag.
std::vector<Tag> Tags(const std::string& text) {
  std::vector<Tag> tags;
  std::size_t i = 0;
  int line = 1;
  const std::size_t n = text.size();
  const auto comment = [&](std::size_t at) {
    return text[at] == '/' && at + 1 < n && text[at + 1] == '/';
  };
  while (i < n) {
    // Between tags: anything up to a '#'.
    if (comment(i)) {
      while (i < n && text[i] != '\n') ++i;
      continue;
    }
    if (text[i] == '\n') ++line;
    if (text[i] != '#') {
      ++i;
      continue;
    }
    Tag tag;
    tag.line = line;
    ++i;
    std::string name;
    while (i < n && text[i] != ':' && text[i] != ';' && text[i] != '\n' && !comment(i))
      name += text[i++];
    tag.name = Upper(TrimSpace(name));
    if (i >= n || text[i] != ':') {
      // A bare `#NAME;` (or a stray '#'): a tag with no value.
      if (i < n && text[i] == ';') ++i;
      if (!tag.name.empty()) tags.push_back(std::move(tag));
      continue;
    }
    ++i;
    std::string param;
    int paramLine = line;
    bool lineHasText = true;  // anything but spaces since the last line end
    const auto endParam = [&] {
      tag.params.push_back(std::move(param));
      tag.paramLines.push_back(paramLine);
      param.clear();
      paramLine = line;
    };
    while (i < n) {
      const char c = text[i];
      if (c == ';') {
        ++i;
        break;
      }
      if (c == '#' && !lineHasText) break;  // the next tag: this one lost its ';'
      if (comment(i)) {
        while (i < n && text[i] != '\n') ++i;
        continue;
      }
      if (c == '\\' && i + 1 < n) {
        if (text[i + 1] == '\n') ++line;
        param += text[i + 1];
        i += 2;
        lineHasText = true;
        continue;
      }
      if (c == ':') {
        ++i;
        endParam();
        lineHasText = true;
        continue;
      }
      if (c == '\n') {
        ++line;
        lineHasText = false;
      } else if (c != ' ' && c != '\t' && c != '\r') {
        lineHasText = true;
      }
      param += c;
      ++i;
    }
    endParam();
    tags.push_back(std::move(tag));
  }
  return tags;
}

// Every tag the format's own tools write. The ones not read here are left out in silence; any
// other name is a fault in the file (a misspelling) and is said so.
bool KnownTag(const std::string& name) {
  static const std::set<std::string> known = [] {
    std::istringstream words(
        "VERSION TITLE SUBTITLE ARTIST TITLETRANSLIT SUBTITLETRANSLIT ARTISTTRANSLIT GENRE ORIGIN "
        "CREDIT BANNER BACKGROUND PREVIEWVID JACKET CDIMAGE DISCIMAGE LYRICSPATH CDTITLE MUSIC "
        "PREVIEW INSTRUMENTTRACK MUSICLENGTH LASTSECONDHINT SAMPLESTART SAMPLELENGTH DISPLAYBPM "
        "SELECTABLE OFFSET BPMS STOPS FREEZES DELAYS WARPS TIMESIGNATURES TICKCOUNTS COMBOS "
        "SPEEDS SCROLLS FAKES LABELS BGCHANGES BGCHANGES1 BGCHANGES2 FGCHANGES KEYSOUNDS ATTACKS "
        "ANIMATIONS MUSICBYTES FIRSTBEAT LASTBEAT SONGFILENAME HASMUSIC HASBANNER NOTES NOTEDATA "
        "CHARTNAME STEPSTYPE DESCRIPTION CHARTSTYLE DIFFICULTY METER RADARVALUES "
        // Written by older tools.
        "MENUCOLOR METERTYPE DISPLAYTITLE DISPLAYSUBTITLE DISPLAYARTIST");
    std::set<std::string> names;
    for (std::string w; words >> w;) names.insert(w);
    return names;
  }();
  return known.count(name) != 0;
}

std::string At(const std::string& origin, int line) {
  return origin + " line " + std::to_string(line);
}

double Number(const std::string& text, const std::string& what) {
  const std::string t = TrimSpace(text);
  char* end = nullptr;
  const double v = std::strtod(t.c_str(), &end);
  // The whole trimmed text must be used up, so "120abc" is refused as well as an empty value. The
  // finite check is needed because strtod also accepts "inf" and "nan".
  if (t.empty() || end != t.c_str() + t.size() || !std::isfinite(v))
    throw ImportError(what + ": \"" + t + "\" is not a number");
  return v;
}

// "beat=value,beat=value", in beat order.
std::vector<std::pair<double, double>> Pairs(const Tag& tag, const std::string& origin) {
  const std::string what = At(origin, tag.line) + ": #" + tag.name;
  const std::string text = tag.Value();
  std::vector<std::pair<double, double>> out;
  std::size_t from = 0;
  while (from <= text.size()) {
    std::size_t to = text.find(',', from);
    if (to == std::string::npos) to = text.size();
    const std::string item = TrimSpace(text.substr(from, to - from));
    from = to + 1;
    if (item.empty()) continue;
    const auto eq = item.find('=');
    if (eq == std::string::npos) throw ImportError(what + ": \"" + item + "\" has no '='");
    out.emplace_back(Number(item.substr(0, eq), what), Number(item.substr(eq + 1), what));
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  return out;
}

// The timing tags a song or a chart gives; a chart's own replace the song's one by one.
struct TimingTags {
  const Tag *offset = nullptr, *bpms = nullptr, *stops = nullptr, *delays = nullptr,
            *warps = nullptr, *fakes = nullptr;
  bool Take(const Tag& t) {
    if (t.name == "OFFSET")
      offset = &t;
    else if (t.name == "BPMS")
      bpms = &t;
    else if (t.name == "STOPS" || t.name == "FREEZES")
      stops = &t;
    else if (t.name == "DELAYS")
      delays = &t;
    else if (t.name == "WARPS")
      warps = &t;
    else if (t.name == "FAKES")
      fakes = &t;
    else
      return false;
    return true;
  }
  void Over(const TimingTags& base) {
    for (auto [mine, theirs] : {std::pair{&offset, base.offset}, std::pair{&bpms, base.bpms},
                                std::pair{&stops, base.stops}, std::pair{&delays, base.delays},
                                std::pair{&warps, base.warps}, std::pair{&fakes, base.fakes}})
      if (!*mine) *mine = theirs;
  }
};

long long RowOf(double beat) {
  // Beats far beyond any song are held to where they still count rows exactly.
  return std::llround(std::clamp(beat, -1e12, 1e12) * kRowsPerBeat);
}

// One change to the clock, at a row.
struct Change {
  enum Kind { kTempo, kDelay, kWarp, kFake, kStop } kind;  // in the order they act on one row
  long long row;
  double value;  // beats per minute, seconds, or a length in rows
};

struct Timing {
  double offset = 0;  // seconds; beat 0 is at -offset
  int offsetLine = 0;
  double firstBpm = 0;
  std::vector<Change> changes;  // by row, then in the order they act
  std::vector<long long> held;  // rows of stops and delays: played even inside a warp
};

// Seconds of the music at each row, asked for in row order: one pass over the changes.
class Clock {
 public:
  struct Moment {
    double seconds = 0;
    bool skipped = false;  // inside a warp: the format's tools play through without judging
    bool fake = false;     // inside a fake region: shown, never judged
  };

  explicit Clock(const Timing& timing)
      : offset_(timing.offset),
        bpm_(timing.firstBpm),
        changes_(timing.changes),
        held_(timing.held) {
    // Before the first row, time runs back from row 0 at the first tempo.
    row_ = std::min<long long>(0, changes_.empty() ? 0 : changes_.front().row);
    seconds_ = static_cast<double>(row_) / kRowsPerBeat * 60.0 / bpm_;
    high_ = seconds_;
  }

  Moment At(long long row) {
    // Changes before this row act; on this row, all but stops (they follow its notes).
    while (next_ < changes_.size() &&
           (changes_[next_].row < row ||
            (changes_[next_].row == row && changes_[next_].kind != Change::kStop))) {
      const Change& c = changes_[next_++];
      Advance(c.row);
      high_ = std::max(high_, seconds_);
      switch (c.kind) {
        case Change::kTempo: bpm_ = c.value; break;
        case Change::kDelay:
        case Change::kStop: seconds_ += c.value; break;
        case Change::kWarp:
          warpEnd_ = std::max(warpEnd_, c.row + static_cast<long long>(c.value));
          break;
        case Change::kFake:
          fakeEnd_ = std::max(fakeEnd_, c.row + static_cast<long long>(c.value));
          break;
      }
    }
    Advance(row);
    Moment m;
    m.seconds = seconds_ - offset_;
    // Time that ran back (a negative stop or tempo) is a warp too: what lies in it is skipped.
    m.skipped = (row < warpEnd_ && !Held(row)) || seconds_ < high_ - kSameSeconds;
    m.fake = row < fakeEnd_;
    high_ = std::max(high_, seconds_);
    return m;
  }

 private:
  void Advance(long long to) {
    if (to <= row_) return;
    high_ = std::max(high_, seconds_);
    const long long from = std::max(row_, std::min(to, warpEnd_));  // a warp's rows take no time
    seconds_ += static_cast<double>(to - from) / kRowsPerBeat * 60.0 / bpm_;
    row_ = to;
  }
  bool Held(long long row) {
    while (heldNext_ < held_.size() && held_[heldNext_] < row) ++heldNext_;
    return heldNext_ < held_.size() && held_[heldNext_] == row;
  }

  double offset_, bpm_;
  const std::vector<Change>& changes_;
  const std::vector<long long>& held_;
  std::size_t next_ = 0, heldNext_ = 0;
  long long row_ = 0, warpEnd_ = 0, fakeEnd_ = 0;
  double seconds_ = 0, high_ = 0;
};

Timing ReadTiming(const TimingTags& tags, const std::string& origin) {
  Timing t;
  if (tags.offset) {
    t.offset = Number(tags.offset->Value(), At(origin, tags.offset->line) + ": #OFFSET");
    t.offsetLine = tags.offset->line;
  }
  if (!tags.bpms) throw ImportError(origin + ": no #BPMS");
  const auto bpms = Pairs(*tags.bpms, origin);
  if (bpms.empty()) throw ImportError(At(origin, tags.bpms->line) + ": #BPMS gives no tempo");
  for (const auto& [beat, bpm] : bpms) {
    if (bpm == 0)
      throw ImportError(At(origin, tags.bpms->line) + ": #BPMS: a tempo of 0 at beat " +
                        std::to_string(beat) + " never reaches the next beat");
    t.changes.push_back({Change::kTempo, RowOf(beat), bpm});
  }
  t.firstBpm = bpms.front().second;
  if (tags.stops)
    for (const auto& [beat, s] : Pairs(*tags.stops, origin))
      t.changes.push_back({Change::kStop, RowOf(beat), s});
  if (tags.delays)
    for (const auto& [beat, s] : Pairs(*tags.delays, origin))
      t.changes.push_back({Change::kDelay, RowOf(beat), s});
  for (const auto& [tag, kind] :
       {std::pair{tags.warps, Change::kWarp}, std::pair{tags.fakes, Change::kFake}})
    if (tag)
      for (const auto& [beat, length] : Pairs(*tag, origin))
        if (length > 0)
          t.changes.push_back(
              {kind, RowOf(beat), static_cast<double>(RowOf(std::min(length, 1e9)))});
  std::stable_sort(t.changes.begin(), t.changes.end(), [](const Change& a, const Change& b) {
    return a.row != b.row ? a.row < b.row : a.kind < b.kind;
  });
  for (const Change& c : t.changes)
    if ((c.kind == Change::kStop || c.kind == Change::kDelay) && c.value > 0)
      t.held.push_back(c.row);
  return t;
}

// Timing read once for each set of tags: the charts of a song mostly share the song's.
class TimingCache {
 public:
  const Timing& Get(const TimingTags& tags, const std::string& origin) {
    const Key key = {tags.offset, tags.bpms, tags.stops, tags.delays, tags.warps, tags.fakes};
    auto it = cache_.find(key);
    if (it == cache_.end()) {
      Entry e;
      try {
        e.timing = ReadTiming(tags, origin);
      } catch (const ImportError& error) {
        e.problem = error.what();
      }
      it = cache_.emplace(key, std::move(e)).first;
    }
    if (!it->second.problem.empty()) throw ImportError(it->second.problem);
    return it->second.timing;
  }

 private:
  using Key = std::array<const Tag*, 6>;
  struct Entry {
    Timing timing;
    std::string problem;
  };
  std::map<Key, Entry> cache_;
};

struct Candidate {
  std::string stepsType, difficulty, description, data;
  int dataLine = 0, line = 0;
  double meter = 0;
  TimingTags timing;
  std::vector<const Tag*> unknown;  // tags in its section this reader does not know
};

// Where a difficulty goes, and how it ranks against another one going there. Older packs name
// them as the older games did.
std::optional<std::pair<int, int>> Slot(const Candidate& c) {
  const std::string d = Upper(TrimSpace(c.difficulty));
  if (d == "BEGINNER") return std::make_pair(kDiffEasy, 0);
  if (d == "EASY" || d == "BASIC" || d == "LIGHT") return std::make_pair(kDiffEasy, 1);
  if (d == "MEDIUM" || d == "ANOTHER" || d == "TRICK" || d == "STANDARD")
    return std::make_pair(kDiffNormal, 0);
  if (d == "HARD" && Upper(TrimSpace(c.description)) == "SMANIAC")
    return std::make_pair(kDiffHard, 1);
  if (d == "HARD" || d == "MANIAC" || d == "HEAVY") return std::make_pair(kDiffHard, 0);
  if (d == "CHALLENGE" || d == "SMANIAC" || d == "ONI" || d == "EXPERT")
    return std::make_pair(kDiffHard, 1);
  return std::nullopt;
}

std::string ChartName(const Candidate& c) {
  return "the " + (c.difficulty.empty() ? std::string("unnamed") : c.difficulty) + " chart";
}

// The notes of one chart. Rows are read as they come, so the clock only moves forward.
std::vector<ChartNote> ReadNotes(const Candidate& c, const Timing& timing,
                                 const std::string& origin, std::map<std::string, int>& leftOut) {
  Clock clock(timing);
  std::vector<ChartNote> notes;
  std::array<std::optional<std::size_t>, 4> open{};  // hold heads waiting for their tails
  struct Row {
    std::size_t from, to;
    int line;
  };
  std::vector<Row> rows;
  const std::string& data = c.data;
  std::size_t i = 0;
  int line = c.dataLine;
  long long measure = 0;
  int skipped = 0, fakes = 0, keysounds = 0;
  std::map<char, int> marks;
  const auto flush = [&] {
    for (std::size_t r = 0; r < rows.size(); ++r) {
      const Row& row = rows[r];
      std::array<char, 4> cols{};
      int count = 0;
      for (std::size_t k = row.from; k < row.to; ++k) {
        const char ch = data[k];
        if (ch == '[' || ch == '{') {
          // A keysound index or an attack after a note: sound and effects are not played here.
          const char close = ch == '[' ? ']' : '}';
          const std::size_t end = data.find(close, k);
          if (end == std::string::npos || end >= row.to)
            throw ImportError(At(origin, row.line) + ": the row \"" +
                              data.substr(row.from, row.to - row.from) + "\" has an unclosed '" +
                              std::string(1, ch) + "'");
          ++keysounds;
          k = end;
          continue;
        }
        if (count < 4) cols[static_cast<std::size_t>(count)] = ch;
        ++count;
      }
      if (count != 4)
        throw ImportError(At(origin, row.line) + ": the row \"" +
                          data.substr(row.from, row.to - row.from) + "\" has " +
                          std::to_string(count) + " columns, not the 4 of dance-single");
      const long long at = measure * kRowsPerMeasure + static_cast<long long>(r) * kRowsPerMeasure /
                                                           static_cast<long long>(rows.size());
      bool any = false;
      for (char ch : cols) any |= ch != '0';
      if (!any) continue;
      const Clock::Moment moment = clock.At(at);
      const double ms = moment.seconds * 1000.0;
      for (std::size_t lane = 0; lane < 4; ++lane) {
        const char ch = cols[lane];
        if (ch == '0') continue;
        const bool judged = !moment.skipped && !moment.fake;
        switch (ch) {
          case '1':
          case '2':
          case '4':
            if (!judged) {
              ++(moment.skipped ? skipped : fakes);
              open[lane].reset();
              break;
            }
            notes.push_back({ms, static_cast<int>(lane), 0});
            if (ch == '1') {
              open[lane].reset();
            } else {
              open[lane] = notes.size() - 1;
            }
            break;
          case '3':
            if (auto& head = open[lane]) {
              // A tail inside a warp ends the hold where the warp took it.
              notes[*head].holdMs = std::max(0.0, ms - notes[*head].ms);
              head.reset();
            }
            break;
          case 'F': ++fakes; break;
          default: ++marks[ch]; break;
        }
      }
    }
    rows.clear();
    ++measure;
  };
  // Rows are the lines of a measure; measures end at ','.
  while (i <= data.size()) {
    if (i == data.size() || data[i] == ',') {
      flush();
      if (i == data.size()) break;
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < data.size() && data[end] != '\n' && data[end] != ',') ++end;
    std::size_t b = i, e = end;
    while (b < e && std::isspace(static_cast<unsigned char>(data[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(data[e - 1]))) --e;
    if (b < e) rows.push_back({b, e, line});
    if (end < data.size() && data[end] == '\n') {
      ++line;
      ++end;
    }
    i = end;
  }
  if (skipped) leftOut["notes inside warps"] += skipped;
  if (fakes) leftOut["fakes"] += fakes;
  if (keysounds) leftOut["keysounds"] += keysounds;
  for (const auto& [ch, n] : marks) {
    if (ch == 'M')
      leftOut["mines"] += n;
    else if (ch == 'L')
      leftOut["lifts"] += n;
    else if (ch == 'K')
      leftOut["keysound-only notes"] += n;
    else
      leftOut["unknown note marks"] += n;
  }
  return notes;
}

// One chart to the game's notes, or an ImportError naming what is wrong with it.
ImportedChart ReadChart(const Candidate& c, const TimingTags& songTiming, TimingCache& timings,
                        int diff, const std::string& origin, std::map<std::string, int>& leftOut) {
  if (c.dataLine == 0) {
    std::string why = origin + (c.line ? " line " + std::to_string(c.line) : std::string()) +
                      ": the chart has no #NOTES";
    if (!c.unknown.empty())
      why += " (line " + std::to_string(c.unknown.front()->line) + " has #" +
             c.unknown.front()->name + ", not a tag of the format)";
    throw ImportError(why);
  }
  TimingTags tags = c.timing;
  tags.Over(songTiming);
  const Timing& timing = timings.Get(tags, origin);
  std::map<std::string, int> counted;
  ImportedChart chart;
  chart.diff = diff;
  chart.notes = ReadNotes(c, timing, origin, counted);
  if (chart.notes.empty())
    throw ImportError(At(origin, c.dataLine) + ": the chart has no notes to play");
  // Tempos of almost nothing put notes beyond any song; the chart is left out, not the song.
  constexpr double kLatestMs = 24.0 * 3600 * 1000;
  double first = chart.notes.front().ms;
  for (const ChartNote& n : chart.notes) {
    if (!std::isfinite(n.ms) || std::abs(n.ms) > kLatestMs || !std::isfinite(n.holdMs) ||
        n.holdMs > kLatestMs)
      throw ImportError(At(origin, c.dataLine) + ": the tempos put a note at an impossible time (" +
                        std::to_string(n.ms / 1000.0) + " s)");
    first = std::min(first, n.ms);
  }
  if (first < kMinFirstNoteMs - kLongestLeadInMs) {
    const std::string early =
        std::to_string(std::llround(-first / 1000.0)) + " s before the music starts";
    std::string why = origin + ": the first note comes " + early;
    if (timing.offsetLine)
      why = At(origin, timing.offsetLine) + ": #OFFSET:" + TrimSpace(tags.offset->Value()) +
            " puts the first note " + early + " (the offset is in seconds)";
    throw ImportError(why + "; a lead-in over " +
                      std::to_string(static_cast<int>(kLongestLeadInMs / 1000)) + " s is refused");
  }
  for (const auto& [what, n] : counted) leftOut[what] += n;
  return chart;
}

// A name from #MUSIC to a file inside `dir`: no absolute names, nothing that climbs out, and
// each part matched ignoring letter case (packs made on other systems mix it).
fs::path FindMusic(const fs::path& songDir, std::string name, const std::string& where) {
  // A file named without a folder lies in the working one.
  const fs::path dir = songDir.empty() ? fs::path(".") : songDir;
  std::replace(name.begin(), name.end(), '\\', '/');
  const fs::path given(name);
  const auto refuse = [&](const std::string& why) {
    return ImportError(where + ": the music \"" + name + "\" " + why);
  };
  if (given.is_absolute() || given.has_root_name() || (!name.empty() && name[0] == '/'))
    throw refuse("is outside the song's folder (an absolute path)");
  const fs::path rel = given.lexically_normal();
  std::vector<std::string> parts;
  for (const auto& p : rel) {
    const std::string s = p.string();
    if (s.empty() || s == ".") continue;
    if (s == "..") throw refuse("is outside the song's folder");
    parts.push_back(s);
  }
  if (parts.empty()) throw refuse("names no file");
  fs::path at = dir;
  std::error_code ec;
  for (std::size_t k = 0; k < parts.size(); ++k) {
    const bool last = k + 1 == parts.size();
    const auto fits = [&](const fs::path& p) {
      return last ? fs::is_regular_file(p, ec) : fs::is_directory(p, ec);
    };
    std::optional<fs::path> found;
    if (fits(at / parts[k])) {
      found = at / parts[k];
    } else {
      const std::string want = Upper(parts[k]);
      for (const auto& e : fs::directory_iterator(at, ec))
        if (Upper(e.path().filename().string()) == want && fits(e.path())) {
          found = e.path();
          break;
        }
    }
    if (!found) throw refuse("named by #MUSIC is missing");
    at = *found;
  }
  // A link inside the folder may still point out of it.
  const fs::path real = fs::weakly_canonical(at, ec);
  const fs::path base = fs::weakly_canonical(dir, ec);
  const auto rest = real.lexically_relative(base);
  if (ec || rest.empty() || *rest.begin() == "..")
    throw refuse("is outside the song's folder (a link out of it)");
  return at;
}

// The song and the line of its #MUSIC.
ImportedSong ReadSong(const std::string& text, const std::string& origin, bool ssc,
                      int& musicLine) {
  const std::vector<Tag> tags = Tags(text);
  ImportedSong song;
  std::size_t headerEnd = tags.size();
  if (ssc)
    for (std::size_t i = 0; i < tags.size(); ++i)
      if (tags[i].name == "NOTEDATA") {
        headerEnd = i;
        break;
      }
  TimingTags songTiming;
  std::vector<const Tag*> unknown;
  std::vector<Candidate> candidates;
  std::string malformed;  // the first #NOTES that is not a chart
  for (std::size_t i = 0; i < headerEnd; ++i) {
    const Tag& t = tags[i];
    if (t.name == "TITLE")
      song.title = TrimSpace(t.Value());
    else if (t.name == "ARTIST")
      song.artist = TrimSpace(t.Value());
    else if (t.name == "TITLETRANSLIT")
      song.titleTranslit = TrimSpace(t.Value());
    else if (t.name == "ARTISTTRANSLIT")
      song.artistTranslit = TrimSpace(t.Value());
    else if (t.name == "MUSIC") {
      song.audioName = TrimSpace(t.Value());
      musicLine = t.line;
    } else if (!ssc && t.name == "NOTES") {
      // type : description : difficulty : meter : radar values : notes
      if (t.params.size() < 6) {
        const std::string why = At(origin, t.line) + ": a #NOTES has " +
                                std::to_string(t.params.size()) + " of its six fields";
        if (malformed.empty()) malformed = why;
        ++song.leftOut["the chart of " + why.substr(origin.size() + 1)];
        continue;
      }
      Candidate c;
      c.line = t.line;
      c.stepsType = TrimSpace(t.params[0]);
      c.description = TrimSpace(t.params[1]);
      c.difficulty = TrimSpace(t.params[2]);
      c.meter = std::atof(TrimSpace(t.params[3]).c_str());
      c.data = t.params[5];
      for (std::size_t k = 6; k < t.params.size(); ++k) c.data += ":" + t.params[k];
      c.dataLine = t.paramLines[5];
      candidates.push_back(std::move(c));
    } else if (!songTiming.Take(t) && !KnownTag(t.name)) {
      unknown.push_back(&t);
    }
  }
  for (std::size_t i = headerEnd; i < tags.size();) {
    std::size_t end = i + 1;
    while (end < tags.size() && tags[end].name != "NOTEDATA") ++end;
    Candidate c;
    c.line = tags[i].line;
    for (std::size_t k = i + 1; k < end; ++k) {
      const Tag& t = tags[k];
      if (t.name == "STEPSTYPE")
        c.stepsType = TrimSpace(t.Value());
      else if (t.name == "DIFFICULTY")
        c.difficulty = TrimSpace(t.Value());
      else if (t.name == "DESCRIPTION")
        c.description = TrimSpace(t.Value());
      else if (t.name == "METER")
        c.meter = std::atof(TrimSpace(t.Value()).c_str());
      else if (t.name == "NOTES") {
        c.data = t.Value();
        c.dataLine = t.paramLines.empty() ? t.line : t.paramLines.front();
      } else if (!c.timing.Take(t) && !KnownTag(t.name)) {
        c.unknown.push_back(&t);
        unknown.push_back(&t);
      }
    }
    candidates.push_back(std::move(c));
    i = end;
  }
  for (const Tag* t : unknown)
    ++song.leftOut["the unknown tag #" + t->name + " (line " + std::to_string(t->line) + ")"];

  // Per slot, its candidates best first: the best that reads is taken, the rest left out.
  std::array<std::vector<std::size_t>, 3> slots;
  int otherTypes = 0;
  bool single = false;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const Candidate& c = candidates[i];
    if (Upper(c.stepsType) != "DANCE-SINGLE") {
      ++otherTypes;
      continue;
    }
    single = true;
    const auto slot = Slot(c);
    if (!slot) {
      ++song.leftOut[ChartName(c)];
      continue;
    }
    slots[static_cast<std::size_t>(slot->first)].push_back(i);
  }
  if (otherTypes) song.leftOut["charts that are not dance-single"] += otherTypes;
  if (!single) {
    std::string why = origin + ": no dance-single chart";
    if (!malformed.empty())
      why = malformed;
    else if (candidates.empty() && !unknown.empty())
      why = origin + ": no #NOTES (line " + std::to_string(unknown.front()->line) + " has #" +
            unknown.front()->name + ", not a tag of the format)";
    throw ImportError(why);
  }
  std::string firstProblem;
  TimingCache timings;
  for (int diff : kDiffsEasyFirst) {
    auto& list = slots[static_cast<std::size_t>(diff)];
    std::stable_sort(list.begin(), list.end(), [&](std::size_t a, std::size_t b) {
      const auto ra = std::make_pair(Slot(candidates[a])->second, candidates[a].meter);
      const auto rb = std::make_pair(Slot(candidates[b])->second, candidates[b].meter);
      return ra > rb;
    });
    bool taken = false;
    int tries = 0;
    for (std::size_t i : list) {
      const Candidate& c = candidates[i];
      // Past a few broken charts, the rest of a slot is left out unread: a file of thousands of
      // charts costs no more than a few.
      if (taken || tries == kTriesPerSlot) {
        ++song.leftOut[ChartName(c)];
        continue;
      }
      ++tries;
      try {
        song.charts.push_back(ReadChart(c, songTiming, timings, diff, origin, song.leftOut));
        taken = true;
      } catch (const ImportError& e) {
        if (firstProblem.empty()) firstProblem = e.what();
        ++song.leftOut[ChartName(c) + " (" + e.what() + ")"];
      }
    }
  }
  if (song.charts.empty()) {
    if (!firstProblem.empty()) throw ImportError(firstProblem);
    throw ImportError(origin + ": no Beginner, Easy, Medium, Hard or Challenge dance-single chart");
  }
  if (song.audioName.empty()) throw ImportError(origin + ": no #MUSIC file named");
  return song;
}

}  // namespace

ImportedSong ReadStepManiaText(const std::string& text, const std::string& origin, bool ssc) {
  int musicLine = 0;
  return ReadSong(text, origin, ssc, musicLine);
}

ImportedSong ReadStepMania(const fs::path& file) {
  const std::string origin = file.filename().string();
  const bool ssc = Upper(file.extension().string()) == ".SSC";
  int musicLine = 0;
  ImportedSong song = ReadSong(ReadSourceText(file), origin, ssc, musicLine);
  song.audioFile = FindMusic(file.parent_path(), song.audioName, At(origin, musicLine));
  if (song.title.empty()) song.title = song.titleTranslit;
  if (song.title.empty()) song.title = file.stem().string();
  return song;
}

}  // namespace arrowsong
