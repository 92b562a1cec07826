// The replay file: what goes in comes out, a damaged or foreign file is refused with a message,
// writes leave no half file, the folder keeps the newest plays and every best, and the lane mods'
// maps.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>

#include "../support/test_folder.hpp"
#include "content/replay.hpp"

namespace arrowsong {
namespace {

// A folder of the test's own, gone after it.
struct Folder {
  explicit Folder(const char* prefix) : dir(testing::FreshTestFolder(prefix)) {}
  ~Folder() { std::filesystem::remove_all(dir); }
  const std::filesystem::path& path() const { return dir; }
  std::filesystem::path dir;
};

Replay Sample() {
  Replay r;
  r.mode = Replay::Mode::PlayerSong;
  r.week = 3;
  r.diff = 2;
  r.song = 1;
  r.playerFolder = "Kettle Harbour";
  r.title = "Kettle Harbour \xe2\x80\x94 Dawn";
  r.playedAt = 1798862400;
  r.practice = true;
  r.chartHash = 0x0123456789abcdefull;
  r.rate = 1.35;
  r.audioOffsetMs = -37;
  r.visualOffsetMs = 12;
  r.songOffsetMs = -200;
  r.ghostTapping = true;
  r.mods = {true, true, 4000000000u};
  r.notesPlayed = {true, false, true, true, false, true, true, true, false};
  r.events = {
      {ReplayEvent::Kind::Press, 2, false, 0, -INFINITY},
      {ReplayEvent::Kind::Press, 3, true, 2.5000000001, 2.49},
      {ReplayEvent::Kind::Release, 3, true, 2.6123456789, 2.6},
      {ReplayEvent::Kind::Press, 0, true, 1e-300, 2.6},
  };
  r.won = true;
  r.endClosedTo = 91.25;
  r.tally = {5, 4, 3, 2, 7, 2800, 63.5714285};
  return r;
}

void ExpectSame(const Replay& a, const Replay& b) {
  EXPECT_EQ(a.mode, b.mode);
  EXPECT_EQ(a.week, b.week);
  EXPECT_EQ(a.diff, b.diff);
  EXPECT_EQ(a.song, b.song);
  EXPECT_EQ(a.playerFolder, b.playerFolder);
  EXPECT_EQ(a.title, b.title);
  EXPECT_EQ(a.playedAt, b.playedAt);
  EXPECT_EQ(a.practice, b.practice);
  EXPECT_EQ(a.chartHash, b.chartHash);
  EXPECT_EQ(a.rate, b.rate);
  EXPECT_EQ(a.audioOffsetMs, b.audioOffsetMs);
  EXPECT_EQ(a.visualOffsetMs, b.visualOffsetMs);
  EXPECT_EQ(a.songOffsetMs, b.songOffsetMs);
  EXPECT_EQ(a.ghostTapping, b.ghostTapping);
  EXPECT_EQ(a.mods, b.mods);
  EXPECT_EQ(a.notesPlayed, b.notesPlayed);
  EXPECT_EQ(a.events, b.events);
  EXPECT_EQ(a.won, b.won);
  EXPECT_EQ(a.endClosedTo, b.endClosedTo);
  EXPECT_EQ(a.tally, b.tally);
}

TEST(ReplayFileTest, EveryFieldAndEveryTimeComesBackExactly) {
  const Replay r = Sample();
  ExpectSame(DecodeReplay(EncodeReplay(r)), r);
  ExpectSame(DecodeReplay(EncodeReplay(Replay{})), Replay{});
}

TEST(ReplayFileTest, APressTakesAtMostFiftyBytes) {
  Replay r;
  for (int i = 0; i < 1000; ++i) {
    const double t = 2 + i * 0.173;
    r.events.push_back({ReplayEvent::Kind::Press, i % 4, true, t, t - 0.01});
    r.events.push_back({ReplayEvent::Kind::Release, i % 4, true, t + 0.08, t + 0.07});
  }
  const size_t empty = EncodeReplay(Replay{}).size();
  EXPECT_LE(EncodeReplay(r).size() - empty, 1000u * 50);
}

TEST(ReplayFileTest, DamagedShortForeignAndNewerFilesAreRefusedWithAMessage) {
  const std::string good = EncodeReplay(Sample());
  struct Case {
    const char* name;
    std::string bytes;
    const char* says;
  };
  std::string flipped = good;
  flipped[good.size() / 2] ^= 0x01;
  std::string newer = good;
  newer[4] = static_cast<char>(Replay::kVersion + 1);
  const Case cases[] = {
      {"one bit flipped", flipped, "damaged"},
      {"cut short", good.substr(0, good.size() - 9), "damaged"},
      {"empty", "", "not a replay"},
      {"another file", "PNG\r\n\x1a\n and more bytes", "not a replay"},
      {"a newer version", newer, "damaged"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      DecodeReplay(c.bytes);
      ADD_FAILURE() << "read";
    } catch (const ReplayError& e) {
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
    }
  }
}

TEST(ReplayFileTest, ANewerVersionWithItsOwnChecksumIsRefusedByVersion) {
  // Rebuilt from the fields with the version changed and the checksum made again.
  std::string bytes = EncodeReplay(Sample());
  bytes[4] = static_cast<char>(Replay::kVersion + 1);
  bytes.resize(bytes.size() - 4);
  // The CRC-32 of the body, as the file keeps it (little-endian).
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char ch : bytes) {
    crc ^= ch;
    for (int k = 0; k < 8; ++k) crc = crc & 1 ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
  }
  crc ^= 0xFFFFFFFFu;
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>(crc >> (8 * i)));
  try {
    DecodeReplay(bytes);
    ADD_FAILURE() << "read";
  } catch (const ReplayError& e) {
    EXPECT_NE(std::string(e.what()).find("version 2"), std::string::npos) << e.what();
  }
}

TEST(ReplayFileTest, WritingLeavesOnlyTheFileAndReadingNamesIt) {
  Folder dir("replay-write");
  const auto file = dir.path() / "replays" / "a.replay";
  WriteReplayFile(file, Sample());
  WriteReplayFile(file, Sample());
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(file.parent_path()))
    names.insert(e.path().filename().string());
  EXPECT_EQ(names, std::set<std::string>{"a.replay"});
  ExpectSame(ReadReplayFile(file), Sample());
  std::ofstream(file, std::ios::binary | std::ios::trunc) << "ASRP\x01 broken";
  try {
    ReadReplayFile(file);
    ADD_FAILURE() << "read";
  } catch (const ReplayError& e) {
    EXPECT_NE(std::string(e.what()).find("a.replay"), std::string::npos) << e.what();
  }
  EXPECT_THROW(ReadReplayFile(dir.path() / "none.replay"), ReplayError);
}

TEST(ReplayFileTest, TheFolderKeepsTheNewestHundredPlaysAndEveryBest) {
  Folder dir("replay-keep");
  const auto folder = dir.path() / "replays";
  const auto play = [&](const std::string& title, int points, std::int64_t at) {
    Replay r;
    r.title = title;
    r.playedAt = at;
    r.tally.points = points;
    return SaveReplay(folder, r);
  };
  // An old best of one song, an old play of another that a later one beat, and a broken file.
  const auto oldBest = play("Glass Meadow", 90000, 1000);
  const auto beaten = play("Paper Comet", 100, 1001);
  std::ofstream(folder / "old.replay") << "not a replay";
  for (int i = 0; i < 110; ++i) play(i == 0 ? "Paper Comet" : "Tin Lanterns", 500, 2000 + i);
  std::vector<std::string> damaged;
  const auto kept = ListReplays(folder, &damaged);
  // The newest hundred, newest first, then the bests older than them: Tin Lanterns' first play
  // (its later ones only tie it), Paper Comet's second and Glass Meadow's one.
  ASSERT_EQ(kept.size(), kKeptPlays + 3);
  EXPECT_EQ(kept.front().replay.playedAt, 2109);
  EXPECT_EQ(kept[kKeptPlays - 1].replay.playedAt, 2010);
  EXPECT_EQ(kept[kKeptPlays].replay.playedAt, 2001);
  EXPECT_EQ(kept[kKeptPlays + 1].replay.title, "Paper Comet");
  EXPECT_EQ(kept.back().file, oldBest);
  EXPECT_FALSE(std::filesystem::exists(beaten));
  EXPECT_EQ(damaged.size(), 1u);
  EXPECT_TRUE(std::filesystem::exists(folder / "old.replay"));
  // Two plays in one second get two files.
  EXPECT_NE(play("Glass Meadow", 1, 5000), play("Glass Meadow", 1, 5000));
}

TEST(LaneModsTest, MirrorAndShuffleMapEveryLaneOntoAnother) {
  using Map = std::array<int, 4>;
  EXPECT_EQ(LaneMap({}), (Map{0, 1, 2, 3}));
  EXPECT_EQ(LaneMap({true, false, 0}), (Map{3, 2, 1, 0}));
  // Each seed gives one of the 23 orders that move a lane; 23 seeds in a row give all of them.
  std::set<Map> seen;
  for (std::uint32_t seed = 100; seed < 123; ++seed) {
    const Map m = LaneMap({false, true, seed});
    EXPECT_NE(m, (Map{0, 1, 2, 3}));
    EXPECT_EQ(std::set<int>(m.begin(), m.end()), (std::set<int>{0, 1, 2, 3}));
    EXPECT_EQ(LaneMap({false, true, seed}), m);  // the same seed, the same order
    const Map both = LaneMap({true, true, seed});
    for (int lane = 0; lane < 4; ++lane) EXPECT_EQ(both[lane], 3 - m[lane]);
    seen.insert(m);
  }
  EXPECT_EQ(seen.size(), 23u);
}

}  // namespace
}  // namespace arrowsong
