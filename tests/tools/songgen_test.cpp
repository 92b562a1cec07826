// The song generator as a program: same recipe, same bytes; clear refusals of bad recipes; and an
// onset check that really tells sung notes from misplaced chart entries.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// Runs the built songgen program through the shell and judges it from outside: by exit status,
// printed text and the files it writes. Each test points it at a temporary folder or the built
// assets, with the real catalogue or a recipe written on the spot. RunSonggen returns only after
// the program has ended, so its files can be compared at once. The onset tests first expect the
// built charts to pass, then alter one entry in a copy and expect exactly that fault.
const fs::path kBuildDir = fs::path(ARROWSONG_BINARY).parent_path();
const fs::path kSonggen = kBuildDir / "tools" / "songgen";
const fs::path kAssets = kBuildDir / "assets";
const fs::path kCatalogue =
    fs::path(ARROWSONG_SOURCE_DIR) / "tools" / "songgen" / "catalogue.recipe";

struct ToolRun {
  int status;
  std::string output;  // stdout and stderr together
};

// Keeps a path with spaces together as one shell argument.
std::string Quote(const fs::path& p) { return "'" + p.string() + "'"; }

ToolRun RunSonggen(const std::string& args) {
  // popen hands back only stdout, so stderr is joined to it; the tests look for error messages in
  // the same text.
  std::string cmd = Quote(kSonggen) + " " + args + " 2>&1";
  // The status stays -1 when the pipe cannot be opened, which matches none of the expected exit
  // codes.
  ToolRun run{-1, ""};
  FILE* pipe = popen(cmd.c_str(), "r");
  if (!pipe) return run;
  char buf[4096];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) run.output.append(buf, n);
  // Called after the output has been read to its end, so the program is never cut off while still
  // printing. The result is a wait status, which must be unpacked: a normal exit with 2 becomes 2,
  // and any other ending becomes -1.
  int raw = pclose(pipe);
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return run;
}

// A file that cannot be opened gives an empty string, so a comparison of two files means something
// only once one is known to have content.
std::string ReadBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Owns a fresh folder and removes it with its contents at the end of the scope. Process id and
// counter keep names apart between parallel test processes and within one.
class TempDir {
 public:
  TempDir() {
    static int counter = 0;
    path_ = fs::temp_directory_path() /
            ("songgen_test_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    // An earlier process with the same id may have left a folder behind, whose files would pass
    // for new output.
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~TempDir() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

TEST(Songgen, SameRecipeAndSeedGiveIdenticalFiles) {
  // The two runs differ in job count and in how the song is named, slug or folder name, so neither
  // may influence the bytes.
  TempDir a, b;
  ToolRun first = RunSonggen("--catalogue " + Quote(kCatalogue) + " --out " + Quote(a.path()) +
                             " --only tin-parade --jobs 1");
  ToolRun second = RunSonggen("--catalogue " + Quote(kCatalogue) + " --out " + Quote(b.path()) +
                              " --only TinParade --jobs 2");
  ASSERT_EQ(first.status, 0) << first.output;
  ASSERT_EQ(second.status, 0) << second.output;
  const char* files[] = {"Inst.ogg", "Voices.ogg", "tin-parade.json", "tin-parade-easy.json",
                         "tin-parade-hard.json"};
  for (const char* f : files) {
    fs::path pa = a.path() / "Songs" / "TinParade" / f, pb = b.path() / "Songs" / "TinParade" / f;
    ASSERT_TRUE(fs::exists(pa)) << pa;
    // Two empty files would also compare equal.
    EXPECT_FALSE(ReadBytes(pa).empty()) << f;
    EXPECT_EQ(ReadBytes(pa), ReadBytes(pb)) << f << " differs between two runs";
  }
  // Only the one song: the catalogue assets belong to a full run.
  EXPECT_FALSE(fs::exists(a.path() / "Weeks"));
  // And the same bytes as the build's own catalogue.
  EXPECT_EQ(ReadBytes(a.path() / "Songs/TinParade/tin-parade-hard.json"),
            ReadBytes(kAssets / "Songs/TinParade/tin-parade-hard.json"));
}

TEST(Songgen, RefusesBadRecipesWithTheLineAndTheReason) {
  const std::string weeks =
      "week | 0 | A\nweek | 1 | B\nweek | 2 | C\nweek | 3 | D\nweek | 4 | E\nweek | 5 | F\n";
  // Completes a catalogue around the given song: it takes the first place in week 0, followed by
  // Tune 1 to Tune 17, which makes 18 songs. The rest is valid, so the refusal can only concern
  // that first song.
  auto songs = [](const std::string& firstSong) {
    std::string text = firstSong + "\n";
    for (int w = 0; w < 6; ++w)
      for (int k = (w == 0 ? 1 : 0); k < 3; ++k)
        text += "song | " + std::to_string(w) + " | Tune " + std::to_string(w * 3 + k) +
                " | 120 | A minor | 70 | 25 | 7 | backbeat\n";
    return text;
  };
  struct Case {
    std::string firstSong;
    std::string expected;
    int line = 7;
  };
  const Case cases[] = {
      {"song | 0 | coins | 120 | A minor | 70 | 25 | 7 | backbeat", "is a fixed progress key"},
      {"song | 0 | Week | 120 | A minor | 70 | 25 | 7 | backbeat", "is a fixed progress key"},
      {"song | 0 | week3price | 120 | A minor | 70 | 25 | 7 | backbeat", "week's progress key"},
      {"song | 0 | week12unlocked | 120 | A minor | 70 | 25 | 7 | backbeat", "week's progress key"},
      {"song | 0 | Gold_price | 120 | A minor | 70 | 25 | 7 | backbeat", "_price"},
      {"song | 0 | Tune 4 | 120 | A minor | 70 | 25 | 7 | backbeat", "used twice", 11},
      {"song | 0 | Solo | 120 | A minor | 70 | 30 | 7 | backbeat", "multiple of 25"},
      {"song | 0 | Solo | 120 | A minor | 70 | 0 | 7 | backbeat", "price must be between"},
      {"song | 0 | Solo | 300 | A minor | 70 | 25 | 7 | backbeat", "bpm must be between"},
      {"song | 0 | Solo | 120 | H minor | 70 | 25 | 7 | backbeat", "key must be"},
      {"song | 0 | Solo | 120 | A minor | 200 | 25 | 7 | backbeat", "length in seconds"},
      {"song | 0 | Solo | 120 | A minor | 70 | 25 | 7 | polka", "drum style"},
      {"song | 0 | Solo | 120 | A minor | 70 | 25", "a song line is"},
      {"song | 6 | Solo | 120 | A minor | 70 | 25 | 7 | backbeat", "week must be between"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    fs::path file = dir.path() / "bad.recipe";
    // The unnamed stream is closed at the end of this statement, so the recipe is complete on disk
    // before songgen reads it.
    std::ofstream(file) << weeks << songs(c.firstSong);
    ToolRun run = RunSonggen("--catalogue " + Quote(file) + " --out " + Quote(dir.path() / "out"));
    EXPECT_EQ(run.status, 1) << c.firstSong;
    EXPECT_NE(run.output.find("bad.recipe:" + std::to_string(c.line) + ":"), std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find(c.expected), std::string::npos) << c.firstSong << "\n" << run.output;
  }
  EXPECT_FALSE(fs::exists(dir.path() / "out")) << "nothing is written from a bad catalogue";

  // A week short of songs is refused as a whole.
  fs::path file = dir.path() / "short.recipe";
  // An empty first song leaves a blank line and only Tune 1 and Tune 2 in week 0.
  std::ofstream(file) << weeks << songs("");
  ToolRun run = RunSonggen("--catalogue " + Quote(file) + " --out " + Quote(dir.path() / "out"));
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.output.find("week 0 has 2 songs, needs 3"), std::string::npos) << run.output;
}

// A slow song sings too few notes for an easy chart that a player could still win once the game
// has dropped about half of them; songgen refuses it rather than write an unwinnable chart.
TEST(Songgen, RefusesASongTooSparseForWinnableCharts) {
  TempDir dir;
  fs::path file = dir.path() / "slow.recipe";
  {
    // The inner scope closes the stream before songgen runs.
    std::ofstream out(file);
    for (int w = 0; w < 6; ++w) out << "week | " << w << " | W" << w << "\n";
    // Three songs per week through k / 3. Only Tune 0 is slow, at 70 bpm against 120, and --only
    // picks it below.
    for (int k = 0; k < 18; ++k)
      out << "song | " << k / 3 << " | Tune " << k << " | " << (k == 0 ? 70 : 120)
          << " | A minor | 75 | 25 | " << 100 + k << " | backbeat\n";
  }
  ToolRun run = RunSonggen("--catalogue " + Quote(file) + " --out " + Quote(dir.path() / "out") +
                           " --only tune-0");
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_NE(run.output.find("Tune 0: too few sung notes for three playable charts"),
            std::string::npos)
      << run.output;
  EXPECT_FALSE(fs::exists(dir.path() / "out" / "Songs" / "Tune0")) << "no half-written song";
}

TEST(Songgen, ReportsUnknownSongsAndOptions) {
  TempDir dir;
  ToolRun unknownSong = RunSonggen("--catalogue " + Quote(kCatalogue) + " --out " +
                                   Quote(dir.path()) + " --only no-such-song");
  // Status 2 stands for a request that makes no sense, such as an unknown song or option; files
  // that cannot be read give 1 below.
  EXPECT_EQ(unknownSong.status, 2);
  EXPECT_NE(unknownSong.output.find("no song \"no-such-song\""), std::string::npos);
  ToolRun unknownOption = RunSonggen("--loud");
  EXPECT_EQ(unknownOption.status, 2);
  EXPECT_NE(unknownOption.output.find("unknown option \"--loud\""), std::string::npos);
  ToolRun missingFile = RunSonggen("--catalogue " + Quote(dir.path() / "none.recipe") + " --out " +
                                   Quote(dir.path()));
  EXPECT_EQ(missingFile.status, 1);
  EXPECT_NE(missingFile.output.find("cannot open"), std::string::npos);
  ToolRun missingFont =
      RunSonggen("--catalogue " + Quote(kCatalogue) + " --out " + Quote(dir.path()) +
                 " --only tin-parade --soundfont " + Quote(dir.path() / "none.sf2"));
  EXPECT_EQ(missingFont.status, 1);
  EXPECT_NE(missingFont.output.find("none.sf2: cannot load the SoundFont"), std::string::npos)
      << missingFont.output;
  EXPECT_FALSE(fs::exists(dir.path() / "Songs" / "TinParade" / "Inst.ogg"));
}

TEST(SonggenOnsets, EveryChartEntryOfTheCatalogueStartsASungNote) {
  ToolRun run = RunSonggen("--check-onsets " + Quote(kAssets));
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("charts of 18 songs: 0 faults"), std::string::npos) << run.output;
}

// The checker is only worth trusting if it fails on charts that are off.
TEST(SonggenOnsets, CatchesEntriesOffTheSungNotes) {
  // A negative lane leaves the entry's lane alone, so a case changes either time or lane. Both
  // shifts lie well outside the 10 ms tolerance, one in each direction.
  struct Case {
    const char* what;
    double shiftMs;
    double lane;
    const char* expected;
  };
  const Case cases[] = {
      {"late by 30 ms", 30, -1, "no sung note starts within 10 ms"},
      {"early by 25 ms", -25, -1, "no sung note starts within 10 ms"},
      {"lane 4", 0, 4, "has lane 4"},
  };
  for (const Case& c : cases) {
    // A new folder per case with one song and only its hard chart, so the fault count covers
    // nothing but the altered entry.
    TempDir dir;
    fs::path song = dir.path() / "Songs" / "Lanternfly";
    fs::create_directories(song);
    // The vocals are copied unchanged; only the chart is moved against them.
    fs::copy_file(kAssets / "Songs/Lanternfly/Voices.ogg", song / "Voices.ogg");
    nlohmann::json chart =
        nlohmann::json::parse(ReadBytes(kAssets / "Songs/Lanternfly/lanternfly-hard.json"));
    // Move one player entry only: a single misplaced note must be found.
    bool moved = false;
    // Taken by reference, because the entry is changed inside `chart`, which is written out
    // afterwards.
    for (auto& section : chart["song"]["notes"]) {
      if (moved || !section["mustHitSection"].get<bool>() || section["sectionNotes"].empty())
        continue;
      auto& entry = section["sectionNotes"][0];
      entry[0] = entry[0].get<double>() + c.shiftMs;
      if (c.lane >= 0) entry[1] = c.lane;
      moved = true;
    }
    // Without a player entry to move, the chart would be intact and the case would test nothing.
    ASSERT_TRUE(moved);
    std::ofstream(song / "lanternfly-hard.json") << chart.dump();
    ToolRun run = RunSonggen("--check-onsets " + Quote(dir.path()));
    EXPECT_EQ(run.status, 1) << c.what << "\n" << run.output;
    EXPECT_NE(run.output.find(c.expected), std::string::npos) << c.what << "\n" << run.output;
    // The leading colon and space keep 11 or 21 faults from matching, so one moved entry must give
    // exactly one fault.
    EXPECT_NE(run.output.find(": 1 faults"), std::string::npos) << c.what << "\n" << run.output;
  }
}

}  // namespace
