/*
 * Turns a finished play into one compact byte string and back, and keeps a folder of such files
 * trimmed. EncodeReplay writes through Writer and DecodeReplay reads through Reader; the fields
 * carry no names, so the two must list them in the same order. SaveReplay claims a file name, has
 * WriteReplayFile put the encoded bytes in place, then reads the folder back through ListReplays
 * to decide what to delete. Damaged bytes surface as ReplayError, which ListReplays catches per
 * file so that one bad replay doesn't hide the rest.
 */
#include "content/replay.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <numeric>
#include <sstream>
#include <tuple>

#include "content/chart.hpp"
#include "content/song_reader.hpp"
#include "platform/data/prefs.hpp"

namespace arrowsong {
namespace {

// The bits of a value as another type of the same size (the web tool chain's library has no
// std::bit_cast).
template <class To, class From>
To BitsAs(const From& from) {
  static_assert(sizeof(To) == sizeof(From));
  To to;
  std::memcpy(&to, &from, sizeof(To));
  return to;
}

constexpr char kMagic[4] = {'A', 'S', 'R', 'P'};
constexpr const char* kReplayExtension = ".replay";
constexpr std::size_t kMaxStringBytes = 4096;
// Far beyond any song (a press every 10 ms for two hours), so a damaged count cannot eat memory.
constexpr std::uint64_t kMaxEvents = 2'000'000;
constexpr std::uint64_t kMaxNotes = 200'000;

// Event byte: bit 0 release, bits 1-2 the lane, bit 3 the clock ran (a time follows).
constexpr std::uint8_t kRelease = 1, kLaneShift = 1, kLaneMask = 3, kRunning = 8;

// Table-driven, the table being built on the first call. `length` lets DecodeReplay sum a file
// without the four checksum bytes at its end.
std::uint32_t Crc32(const std::string& bytes, std::size_t length) {
  static const auto table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < length; ++i)
    crc = table[(crc ^ static_cast<std::uint8_t>(bytes[i])) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

class Writer {
 public:
  void U8(std::uint8_t v) { out_.push_back(static_cast<char>(v)); }
  // Seven bits a byte, lowest first, with the top bit set while more follow: 300 becomes 0xAC
  // 0x02. Values below 128 take one byte.
  void Var(std::uint64_t v) {
    while (v >= 0x80) {
      U8(static_cast<std::uint8_t>(v | 0x80));
      v >>= 7;
    }
    U8(static_cast<std::uint8_t>(v));
  }
  // Zigzag puts the sign in the lowest bit, so 0, -1, 1, -2 become 0, 1, 2, 3. An offset of -200
  // becomes 399 and takes two bytes; cast straight to unsigned it would take ten.
  void Signed(std::int64_t v) {
    Var((static_cast<std::uint64_t>(v) << 1) ^ static_cast<std::uint64_t>(v >> 63));
  }
  void Fixed(std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) U8(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  void Double(double v) { Fixed(BitsAs<std::uint64_t>(v), 8); }
  void Text(const std::string& s) {
    Var(s.size());
    out_ += s;
  }
  std::string& bytes() { return out_; }

 private:
  std::string out_;
};

// Reads what Writer wrote, from a string it only refers to and which must outlive it. `end` may
// lie before the end of that string: DecodeReplay uses this to keep field reads out of the
// checksum. U8 and Text are the two places that move `at_`, and both check against `end_` first.
class Reader {
 public:
  Reader(const std::string& bytes, std::size_t end) : in_(bytes), end_(end) {}
  std::uint8_t U8() {
    if (at_ >= end_) throw ReplayError("the file is cut short");
    return static_cast<std::uint8_t>(in_[at_++]);
  }
  std::uint64_t Var() {
    std::uint64_t v = 0;
    for (int shift = 0; shift < 64; shift += 7) {
      const std::uint8_t b = U8();
      v |= static_cast<std::uint64_t>(b & 0x7F) << shift;
      if (!(b & 0x80)) return v;
    }
    throw ReplayError("a number runs past 64 bits");
  }
  std::int64_t Signed() {
    const std::uint64_t v = Var();
    // Undoes the zigzag: 399 is 199 with the low bit set, and 199 ^ -1 is -200.
    return static_cast<std::int64_t>(v >> 1) ^ -static_cast<std::int64_t>(v & 1);
  }
  int Int() {
    const std::int64_t v = Signed();
    if (v < INT32_MIN || v > INT32_MAX) throw ReplayError("a number is out of range");
    return static_cast<int>(v);
  }
  bool Bool() {
    const std::uint8_t v = U8();
    if (v > 1) throw ReplayError("a flag is neither 0 nor 1");
    return v == 1;
  }
  std::uint64_t Fixed(int bytes) {
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= static_cast<std::uint64_t>(U8()) << (8 * i);
    return v;
  }
  double Double() { return BitsAs<double>(Fixed(8)); }
  std::string Text() {
    const std::uint64_t n = Var();
    if (n > kMaxStringBytes || n > end_ - at_) throw ReplayError("a text runs past the file");
    std::string s = in_.substr(at_, n);
    at_ += n;
    return s;
  }
  bool done() const { return at_ == end_; }

 private:
  const std::string& in_;
  std::size_t at_ = 0;
  std::size_t end_;
};

// The permutations of four lanes in lexicographic order; 0 is the one that changes nothing.
std::array<int, 4> Permutation(int index) {
  std::array<int, 4> p = {0, 1, 2, 3};
  for (int i = 0; i < index; ++i) std::next_permutation(p.begin(), p.end());
  return p;
}

std::uint64_t Fnv(std::uint64_t h, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) {
    h ^= (v >> (8 * i)) & 0xFF;
    h *= 0x100000001b3ull;
  }
  return h;
}

std::string TwoDigits(int v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d", v);
  return buf;
}

std::tm Utc(std::int64_t t) {
  const std::time_t tt = static_cast<std::time_t>(t);
  std::tm tm{};
  gmtime_r(&tt, &tm);
  return tm;
}

}  // namespace

// The mirror works on the lanes the shuffle has already given, so the order of the two steps
// matters. Seed 23 leaves 0, picks permutation 1 and gives {0, 1, 3, 2}; with the mirror on as
// well that becomes {3, 2, 0, 1}.
std::array<int, 4> LaneMap(const LaneMods& mods) {
  std::array<int, 4> map = {0, 1, 2, 3};
  // 23 of the 24 orders: a shuffle always moves some lane.
  if (mods.shuffle) map = Permutation(1 + static_cast<int>(mods.shuffleSeed % 23));
  if (mods.mirror)
    for (int& lane : map) lane = 3 - lane;
  return map;
}

// The order of these calls is the file format. DecodeReplay must make the matching call for each
// one, signed for signed and fixed for fixed, so a field added or moved here needs the same change
// there and a new kVersion, or files already saved would be misread.
std::string EncodeReplay(const Replay& r) {
  Writer w;
  for (char c : kMagic) w.U8(static_cast<std::uint8_t>(c));
  w.U8(Replay::kVersion);
  w.U8(static_cast<std::uint8_t>(r.mode));
  w.Signed(r.week);
  w.Signed(r.diff);
  w.Signed(r.song);
  w.Text(r.playerFolder);
  w.Text(r.title);
  w.Signed(r.playedAt);
  w.U8(r.practice);
  w.Signed(r.loops);
  w.Fixed(r.chartHash, 8);
  w.Double(r.rate);
  w.Signed(r.audioOffsetMs);
  w.Signed(r.visualOffsetMs);
  w.Signed(r.songOffsetMs);
  w.U8(r.ghostTapping);
  w.U8(r.mods.mirror);
  w.U8(r.mods.shuffle);
  w.Var(r.mods.shuffleSeed);
  w.U8(r.won);
  w.Double(r.endClosedTo);
  // Plain varints, so the counts must not be negative: -1 would widen to a 64-bit number far above
  // the INT32_MAX that DecodeReplay accepts.
  w.Var(static_cast<std::uint64_t>(r.tally.perfect));
  w.Var(static_cast<std::uint64_t>(r.tally.good));
  w.Var(static_cast<std::uint64_t>(r.tally.bad));
  w.Var(static_cast<std::uint64_t>(r.tally.miss));
  w.Var(static_cast<std::uint64_t>(r.tally.maxCombo));
  w.Var(static_cast<std::uint64_t>(r.tally.points));
  w.Double(r.tally.accuracyPercent);
  w.Var(r.notesPlayed.size());
  // Eight flags to a byte, the earliest note in the lowest bit; ten notes take two bytes, the last
  // with six zero bits.
  for (std::size_t i = 0; i < r.notesPlayed.size(); i += 8) {
    std::uint8_t bits = 0;
    for (std::size_t k = 0; k < 8 && i + k < r.notesPlayed.size(); ++k)
      if (r.notesPlayed[i + k]) bits |= static_cast<std::uint8_t>(1u << k);
    w.U8(bits);
  }
  w.Var(r.events.size());
  for (const ReplayEvent& e : r.events) {
    // A release on lane 2 while the clock ran: 2 << 1 is 4, plus 1, plus 8, so 13.
    std::uint8_t head = static_cast<std::uint8_t>((e.lane & kLaneMask) << kLaneShift);
    if (e.kind == ReplayEvent::Kind::Release) head |= kRelease;
    if (e.clockRunning) head |= kRunning;
    w.U8(head);
    if (e.clockRunning) w.Double(e.songTime);
    w.Double(e.closedTo);
  }
  w.Fixed(Crc32(w.bytes(), w.bytes().size()), 4);
  return std::move(w.bytes());
}

Replay DecodeReplay(const std::string& bytes) {
  // Nine bytes is the least a file can have: magic, version and checksum. This also keeps the
  // subtraction below from wrapping on shorter input.
  if (bytes.size() < sizeof kMagic + 1 + 4 || bytes.compare(0, 4, kMagic, 4) != 0)
    throw ReplayError("not a replay file");
  const std::size_t body = bytes.size() - 4;
  Reader crc(bytes, bytes.size());
  for (std::size_t i = 0; i < body; ++i) crc.U8();
  if (crc.Fixed(4) != Crc32(bytes, body)) throw ReplayError("the file is damaged (bad checksum)");
  Reader in(bytes, body);
  for (std::size_t i = 0; i < sizeof kMagic; ++i) in.U8();
  const std::uint8_t version = in.U8();
  // Looked at after the checksum, so a flipped bit in the version byte is reported as damage and
  // not as another version.
  if (version != Replay::kVersion)
    throw ReplayError("version " + std::to_string(version) +
                      " is not one this game reads (it reads " + std::to_string(Replay::kVersion) +
                      ")");
  Replay r;
  const std::uint8_t mode = in.U8();
  if (mode > static_cast<std::uint8_t>(Replay::Mode::PlayerSong))
    throw ReplayError("unknown mode " + std::to_string(mode));
  r.mode = static_cast<Replay::Mode>(mode);
  r.week = in.Int();
  r.diff = in.Int();
  r.song = in.Int();
  r.playerFolder = in.Text();
  r.title = in.Text();
  r.playedAt = in.Signed();
  r.practice = in.Bool();
  r.loops = in.Int();
  r.chartHash = in.Fixed(8);
  r.rate = in.Double();
  r.audioOffsetMs = in.Int();
  r.visualOffsetMs = in.Int();
  r.songOffsetMs = in.Int();
  r.ghostTapping = in.Bool();
  r.mods.mirror = in.Bool();
  r.mods.shuffle = in.Bool();
  const std::uint64_t seed = in.Var();
  if (seed > UINT32_MAX) throw ReplayError("the shuffle's seed is out of range");
  r.mods.shuffleSeed = static_cast<std::uint32_t>(seed);
  r.won = in.Bool();
  r.endClosedTo = in.Double();
  // For numbers written by Var without the zigzag step; reading them with Int would halve them or
  // turn them negative.
  const auto count = [&in] {
    const std::uint64_t v = in.Var();
    if (v > INT32_MAX) throw ReplayError("a count is out of range");
    return static_cast<int>(v);
  };
  r.tally.perfect = count();
  r.tally.good = count();
  r.tally.bad = count();
  r.tally.miss = count();
  r.tally.maxCombo = count();
  r.tally.points = count();
  r.tally.accuracyPercent = in.Double();
  const std::uint64_t notes = in.Var();
  if (notes > kMaxNotes) throw ReplayError("too many notes");
  r.notesPlayed.resize(notes);
  for (std::size_t i = 0; i < notes; i += 8) {
    const std::uint8_t bits = in.U8();
    for (std::size_t k = 0; k < 8 && i + k < notes; ++k) r.notesPlayed[i + k] = bits >> k & 1;
  }
  const std::uint64_t events = in.Var();
  if (events > kMaxEvents) throw ReplayError("too many events");
  r.events.reserve(events);
  for (std::uint64_t i = 0; i < events; ++i) {
    const std::uint8_t head = in.U8();
    if (head & ~(kRelease | (kLaneMask << kLaneShift) | kRunning))
      throw ReplayError("an event of an unknown kind");
    ReplayEvent e;
    e.kind = head & kRelease ? ReplayEvent::Kind::Release : ReplayEvent::Kind::Press;
    e.lane = (head >> kLaneShift) & kLaneMask;
    e.clockRunning = head & kRunning;
    if (e.clockRunning) e.songTime = in.Double();
    e.closedTo = in.Double();
    r.events.push_back(e);
  }
  if (!in.done()) throw ReplayError("the file has bytes after its events");
  return r;
}

void WriteReplayFile(const std::filesystem::path& file, const Replay& replay) {
  const std::string bytes = EncodeReplay(replay);
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  // For 20270102-054000.replay and process 812 this is .20270102-054000.replay.tmp812. It sits in
  // the same folder because rename can't cross file systems, the process number keeps two running
  // copies apart, and its extension isn't .replay, so ListReplays passes over one left behind by a
  // crash.
  const std::filesystem::path tmp =
      file.parent_path() / ("." + file.filename().string() + ".tmp" + std::to_string(getpid()));
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw ReplayError(file.string() + ": cannot be written: " + std::strerror(errno));
  std::size_t done = 0;
  bool ok = true;
  while (ok && done < bytes.size()) {
    // write may take just part of the bytes, so the loop goes on from `done`. An interrupting
    // signal means trying again; 0 or another error ends it.
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<std::size_t>(n);
  }
  const int err = errno;
  // Flushed before the rename, so that the final name isn't given to contents still on their way
  // to the disk.
  ok = ok && ::fsync(fd) == 0;
  ::close(fd);
  if (!ok || std::rename(tmp.c_str(), file.c_str()) != 0) {
    ::unlink(tmp.c_str());
    throw ReplayError(file.string() + ": cannot be written: " + std::strerror(ok ? errno : err));
  }
}

Replay ReadReplayFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in || std::filesystem::is_directory(file))
    throw ReplayError(file.string() + ": cannot be read");
  std::ostringstream text;
  text << in.rdbuf();
  try {
    return DecodeReplay(text.str());
  } catch (const ReplayError& e) {
    throw ReplayError(file.string() + ": " + e.what());
  }
}

// Hashes the raw bits of each time, lane and hold, not rounded numbers, so the smallest change to
// a note counts. Replays store the result, so another start value, field order or section filter
// would make the charts of saved replays look changed.
std::uint64_t ChartContentHash(const Song& song) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  std::uint32_t count = 0;
  for (const ChartSection& section : ChartSections(song)) {
    if (!IsPlayerSection(section)) continue;
    for (const auto& e : SectionEntries(section)) {
      for (std::size_t k : {kNoteEntryTime, kNoteEntryLane, kNoteEntryHold})
        h = Fnv(h, BitsAs<std::uint32_t>(e.at(k)));
      ++count;
    }
  }
  return Fnv(h, count);
}

std::size_t PlayerEntryCount(const Song& song) {
  std::size_t n = 0;
  for (const ChartSection& section : ChartSections(song))
    if (IsPlayerSection(section)) n += SectionEntries(section).size();
  return n;
}

std::filesystem::path ReplaysDir(const std::filesystem::path& dataDir) {
  return dataDir / "replays";
}

std::filesystem::path CurrentReplaysDir() {
  if (!Prefs::IsPersistent()) return {};
  return ReplaysDir(Prefs::CurrentFile().parent_path());
}

std::vector<ReplayListing> ListReplays(const std::filesystem::path& dir,
                                       std::vector<std::string>* damaged) {
  std::vector<ReplayListing> out;
  std::error_code ec;
  // With the error code, a folder that doesn't exist gives an empty range, so the result is an
  // empty list and no exception.
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    const auto& path = entry.path();
    if (path.extension() != kReplayExtension || !entry.is_regular_file(ec)) continue;
    try {
      out.push_back({path, ReadReplayFile(path)});
    } catch (const ReplayError& e) {
      // A name SaveReplay has taken but not yet filled is an empty file, so it lands here too.
      if (damaged) damaged->push_back(e.what());
    }
  }
  std::sort(out.begin(), out.end(), [](const ReplayListing& a, const ReplayListing& b) {
    if (a.replay.playedAt != b.replay.playedAt) return a.replay.playedAt > b.replay.playedAt;
    return a.file.filename() > b.file.filename();
  });
  return out;
}

std::filesystem::path SaveReplay(const std::filesystem::path& dir, const Replay& replay) {
  const std::tm tm = Utc(replay.playedAt);
  const std::string stem = std::to_string(tm.tm_year + 1900) + TwoDigits(tm.tm_mon + 1) +
                           TwoDigits(tm.tm_mday) + "-" + TwoDigits(tm.tm_hour) +
                           TwoDigits(tm.tm_min) + TwoDigits(tm.tm_sec);
  std::error_code made;
  std::filesystem::create_directories(dir, made);
  // The name is taken by creating it, so two copies of the game ending a play in the same second
  // never write over each other; the replay then replaces the empty file whole.
  std::filesystem::path file;
  for (int n = 1;; ++n) {
    // The second play of one second gets -2, the third -3. O_EXCL makes the open fail when the
    // name exists; an error other than that, or more than 10,000 taken names, ends the search.
    file = dir / (stem + (n == 1 ? "" : "-" + std::to_string(n)) + kReplayExtension);
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      ::close(fd);
      break;
    }
    if (errno != EEXIST || n > 10000)
      throw ReplayError(file.string() + ": cannot be written: " + std::strerror(errno));
  }
  try {
    WriteReplayFile(file, replay);
  } catch (const ReplayError&) {
    // Gives the claimed name back, or an empty .replay file would stay in the folder.
    std::filesystem::remove(file, made);
    throw;
  }

  // The best of each song, difficulty and rate is kept however old; of the rest, the newest.
  const std::vector<ReplayListing> all = ListReplays(dir);
  // Maps each song, difficulty and rate to an index in `all`. The rate is rounded to hundredths,
  // so 0.75 and 0.7500001 both give 75 and share an entry.
  std::map<std::tuple<int, std::string, std::string, int, long>, std::size_t> best;
  for (std::size_t i = 0; i < all.size(); ++i) {
    const Replay& r = all[i].replay;
    // A practice play can't hold a best, so it stays just as long as it is among the newest.
    if (r.practice) continue;
    const auto key = std::make_tuple(static_cast<int>(r.mode), r.playerFolder, r.title, r.diff,
                                     std::lround(r.rate * 100));
    // Newest first, and an older play of the same score takes the place: the best is the first
    // play that reached it, as the stored best is.
    auto [it, fresh] = best.emplace(key, i);
    if (!fresh && r.tally.points >= all[it->second].replay.tally.points) it->second = i;
  }
  std::vector<bool> keep(all.size(), false);
  std::error_code ec;
  // Of 130 replays, indices 0 to 99 stay for being new, and of 100 to 129 those that hold a best.
  for (std::size_t i = 0; i < all.size() && i < kKeptPlays; ++i) keep[i] = true;
  for (const auto& [key, i] : best) keep[i] = true;
  // `all` has the readable files alone, so a damaged one is left where it is. A failed delete is
  // ignored.
  for (std::size_t i = 0; i < all.size(); ++i)
    if (!keep[i]) std::filesystem::remove(all[i].file, ec);
  return file;
}

std::string ReplayDate(std::int64_t playedAt) {
  const std::tm tm = Utc(playedAt);
  return std::to_string(tm.tm_year + 1900) + "-" + TwoDigits(tm.tm_mon + 1) + "-" +
         TwoDigits(tm.tm_mday) + " " + TwoDigits(tm.tm_hour) + ":" + TwoDigits(tm.tm_min);
}

std::string ReplayRateText(double rate) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%.2fx", rate);
  return buf;
}

}  // namespace arrowsong
