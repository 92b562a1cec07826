// The StepMania reader: warps (given, or from time running back), fakes, delays, keysounded rows,
// split timing of .ssc charts, older difficulty names, escapes and comments; a bad chart left out
// while the others come in; messages that name the user's file and line; #MUSIC kept inside the
// song's folder.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "../support/song_folders.hpp"
#include "content/import_song.hpp"
#include "content/player_songs.hpp"

namespace arrowsong {
namespace {

namespace fs = std::filesystem;
using testing::ReadText;
using testing::TempFolder;
using testing::Tree;
using testing::WriteText;
using testing::WriteTone;

// An .sm of one Medium dance-single chart; `header` goes after the title lines.
std::string Sm(const std::string& header, const std::string& notes,
               const std::string& difficulty = "Medium", const std::string& description = "") {
  return "#TITLE:Tidewater Reel;\n#ARTIST:Brass Heron;\n#MUSIC:tune.wav;\n" + header +
         "#NOTES:\n     dance-single:\n     " + description + ":\n     " + difficulty +
         ":\n     4:\n     0,0,0,0,0:\n" + notes + ";\n";
}

// One note a beat, lanes 0 1 2 3 0 1 ..., for `beats` beats, in measures of four rows.
std::string EveryBeat(int beats) {
  // The row count is rounded up to whole measures, so 6 beats give 8 rows with the last two empty.
  // The comma goes before rows 4, 8 and so on, which leaves no empty measure at the end.
  std::string out;
  for (int b = 0; b < (beats + 3) / 4 * 4; ++b) {
    if (b && b % 4 == 0) out += ",\n";
    std::string row = "0000";
    if (b < beats) row[static_cast<std::size_t>(b % 4)] = '1';
    out += row + "\n";
  }
  return out;
}

// Keeps the order of the chart's notes, so a comparison with expected times also checks their
// order.
std::vector<double> Times(const ImportedChart& chart) {
  std::vector<double> out;
  for (const ChartNote& n : chart.notes) out.push_back(n.ms);
  return out;
}

// The size check returns before the loop can index past the shorter list. It leaves only this
// helper, so the calling test carries on after a mismatch.
void ExpectTimes(const std::vector<double>& got, const std::vector<double>& want) {
  ASSERT_EQ(got.size(), want.size()) << ::testing::PrintToString(got);
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], 0.01) << "note " << i;
}

// Each case puts one note on a beat, so a skipped beat shows as a missing time. With the stop of
// -1 s, beat 2 plays at 1000 ms, time falls back to 0, beat 3 would land at 500 and is dropped,
// and beat 4 is at 1000 again. With a warp and a 0.25 s stop both on beat 2, beat 2 stays at 1000,
// beat 3 goes, and beat 4 follows the stop at 1250.
TEST(StepManiaTiming, WarpsFakesDelaysAndTimeRunningBackLandEachNoteOnItsMillisecond) {
  struct Case {
    std::string what, text;
    std::vector<double> ms;
    std::vector<std::string> leftOut;
  };
  // 120 BPM: a beat is 500 ms.
  const std::vector<Case> cases = {
      {"a negative stop skips what it jumps over and keeps the note on its own beat",
       Sm("#BPMS:0=120;\n#STOPS:2=-1.0;\n", EveryBeat(8)),
       {0, 500, 1000, 1000, 1500, 2000, 2500},
       {"notes inside warps"}},
      {"a negative tempo is a warp too",
       Sm("#BPMS:0=120,2=-120,3=120;\n", EveryBeat(8)),
       {0, 500, 1000, 1000, 1500, 2000, 2500},
       {"notes inside warps"}},
      {"a warp takes no time and skips the notes from its first beat to its end",
       Sm("#BPMS:0=120;\n#WARPS:2=2;\n", EveryBeat(8)),
       {0, 500, 1000, 1500, 2000, 2500},
       {"notes inside warps"}},
      {"a stop on a warp's beat keeps that beat's notes",
       Sm("#BPMS:0=120;\n#WARPS:2=2;\n#STOPS:2=0.25;\n", EveryBeat(6)),
       {0, 500, 1000, 1250, 1750},
       {"notes inside warps"}},
      {"a delay comes before its beat's notes, a stop after",
       Sm("#BPMS:0=120;\n#DELAYS:1=0.25;\n#STOPS:2=0.5;\n", EveryBeat(4)),
       {0, 750, 1250, 2250},
       {}},
      {"fake regions and fake notes are not played",
       Sm("#BPMS:0=120;\n#FAKES:1=1;\n", "1000\n0100\nF010\n000F\n"),
       {0, 1000},
       {"fakes"}},
      {"keysounded notes are notes",
       Sm("#BPMS:0=120;\n", "1[3]000\n0000\n002[12]0\n0030\n"),
       {0, 1000},
       {"keysounds"}},
      {"escapes, comments and a value missing its ';'",
       "#TITLE:Half\\;Moon \\: Weir\\\\;\n#MUSIC:tune.wav // the only track\n#BPMS:0=120;\n"
       "#NOTES:dance-single::Medium:4::\n1000 // first\n0100\n// a line of its own\n0010\n0001\n;",
       {0, 500, 1000, 1500},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ImportedSong song = ReadStepManiaText(c.text, "reel.sm", false);
    // Fatal, because the lines below index the first chart.
    ASSERT_EQ(song.charts.size(), 1u);
    ExpectTimes(Times(song.charts[0]), c.ms);
    // The strict comparison accepts equal times, which the negative stop and negative tempo cases
    // need: beats 2 and 4 both land at 1000 ms.
    EXPECT_TRUE(std::is_sorted(song.charts[0].notes.begin(), song.charts[0].notes.end(),
                               [](const ChartNote& a, const ChartNote& b) { return a.ms < b.ms; }))
        << "no note before the one before it";
    // Looks only for the reason's key in the map from reason to count, so the number of notes
    // dropped is left open.
    for (const std::string& what : c.leftOut) EXPECT_GT(song.leftOut.count(what), 0u) << what;
  }
  // The escape case must stay last in the list, since it is read again here for its title and
  // music name. In its title the doubled backslash is one literal backslash, so the semicolon
  // after it still ends the value. Its #MUSIC ends at the next tag, without the comment or the
  // space before it.
  const ImportedSong escaped = ReadStepManiaText(cases.back().text, "reel.sm", false);
  EXPECT_EQ(escaped.title, "Half;Moon : Weir\\");
  EXPECT_EQ(escaped.audioName, "tune.wav");
}

TEST(StepManiaTiming, HoldsEndWhereTheirTailsAreAndAHoldInsideAWarpIsSkipped) {
  // A hold from beat 0 to 2 over a 0.5 s stop at beat 1; a hold begun inside a warp (beats 4-6)
  // and its tail after it leave nothing behind.
  const ImportedSong song =
      ReadStepManiaText(Sm("#BPMS:0=120;\n#STOPS:1=0.5;\n#WARPS:4=2;\n",
                           "2000\n0000\n3000\n0000\n,\n0200\n0000\n0300\n1000\n"),
                        "reel.sm", false);
  ASSERT_EQ(song.charts.size(), 1u);
  const auto& notes = song.charts[0].notes;
  ASSERT_EQ(notes.size(), 2u);
  // Two beats of 500 ms plus the 500 ms stop between them.
  EXPECT_NEAR(notes[0].holdMs, 1500, 0.01);
  // Beat 4 is at 4 x 500 + 500 = 2500 ms, the warp brings beat 6 to the same moment, and the tap
  // on beat 7 comes 500 ms later.
  EXPECT_NEAR(notes[1].ms, 3000, 0.01);
  EXPECT_EQ(notes[1].holdMs, 0);
}

TEST(StepManiaTiming, AnSscChartTakesTheSongsTimingTagsItDoesNotGiveItself) {
  // The song: beat 0 at -400 ms, 120 BPM, a 250 ms stop at beat 1. The Hard chart gives only its
  // own tempo change at beat 2; the Challenge chart only its own offset.
  const std::string ssc =
      "#TITLE:Gullwing Drift;\n#MUSIC:tune.wav;\n#OFFSET:0.4;\n#BPMS:0=120;\n#STOPS:1=0.25;\n"
      "#NOTEDATA:;\n#STEPSTYPE:dance-single;\n#DIFFICULTY:Medium;\n#NOTES:\n" +
      EveryBeat(4) +
      ";\n#NOTEDATA:;\n#STEPSTYPE:dance-single;\n#DIFFICULTY:Hard;\n"
      "#BPMS:0=120,2=240;\n#NOTES:\n" +
      EveryBeat(4) +
      ";\n#NOTEDATA:;\n#STEPSTYPE:dance-single;\n#DIFFICULTY:Easy;\n#OFFSET:0;\n#NOTES:\n" +
      EveryBeat(4) + ";\n";
  const ImportedSong song = ReadStepManiaText(ssc, "drift.ssc", true);
  ASSERT_EQ(song.charts.size(), 3u);
  // Keyed by difficulty so the checks don't depend on chart order. A missing difficulty yields an
  // empty list, which fails the size check.
  std::map<int, std::vector<double>> byDiff;
  for (const ImportedChart& c : song.charts) byDiff[c.diff] = Times(c);
  // Beat 1 is at -400 + 500 = 100 ms; the song's 250 ms stop puts beat 2 at 850.
  ExpectTimes(byDiff[kDiffNormal], {-400, 100, 850, 1350});
  // The offset and the stop still come from the song; only the last beat is shorter, 250 ms at 240
  // BPM.
  ExpectTimes(byDiff[kDiffHard], {-400, 100, 850, 1100});
  // The chart's own offset of 0 replaces the song's 0.4, moving every note 400 ms later, while
  // tempo and stop are inherited.
  ExpectTimes(byDiff[kDiffEasy], {0, 500, 1250, 1750});
}

TEST(StepManiaDifficulties, OlderNamesGoWhereTheirGamesPutThem) {
  struct Case {
    std::string difficulty, description;
    int diff;
  };
  // The last entry also has its difficulty in lower case.
  const std::vector<Case> cases = {
      {"Basic", "", kDiffEasy},   {"Light", "", kDiffEasy},       {"Another", "", kDiffNormal},
      {"Trick", "", kDiffNormal}, {"Standard", "", kDiffNormal},  {"Maniac", "", kDiffHard},
      {"Heavy", "", kDiffHard},   {"SManiac", "", kDiffHard},     {"Oni", "", kDiffHard},
      {"Expert", "", kDiffHard},  {"hard", "smaniac", kDiffHard},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.difficulty);
    const ImportedSong song = ReadStepManiaText(
        Sm("#BPMS:0=120;\n", EveryBeat(4), c.difficulty, c.description), "reel.sm", false);
    ASSERT_EQ(song.charts.size(), 1u);
    EXPECT_EQ(song.charts[0].diff, c.diff);
  }
  // The hardest beats a hard one of a higher meter: Oni over Maniac, and "Hard" described as
  // smaniac over Heavy.
  for (const auto& [hardest, hardestDesc, hard] :
       {std::tuple{"Oni", "", "Maniac"}, std::tuple{"Hard", "smaniac", "Heavy"}}) {
    // This chart has meter 4 and one note; the one added below has meter 3 and four notes. The
    // note count therefore tells which was kept, and choosing by meter alone would pick the wrong
    // one.
    std::string text = Sm("#BPMS:0=120;\n", "1000\n", hard);
    text += "#NOTES:dance-single:" + std::string(hardestDesc) + ":" + hardest + ":3::\n" +
            EveryBeat(4) + ";\n";
    const ImportedSong song = ReadStepManiaText(text, "reel.sm", false);
    ASSERT_EQ(song.charts.size(), 1u) << hardest;
    EXPECT_EQ(song.charts[0].notes.size(), 4u) << hardest << " was taken";
    // The chart that lost is reported under the name the file gives it, not the game's difficulty.
    EXPECT_EQ(song.leftOut.count("the " + std::string(hard) + " chart"), 1u);
  }
}

TEST(StepManiaCharts, ABadChartIsLeftOutWithItsReasonAndTheOthersComeIn) {
  const std::string ssc =
      "#TITLE:Gullwing Drift;\n#MUSIC:tune.wav;\n#BPMS:0=120;\n"
      "#NOTEDATA:;\n#STEPSTYPE:dance-single;\n#DIFFICULTY:Easy;\n#NOTES:\n1000\n0100\n;\n"
      "#NOTEDATA:;\n#STEPSTYPE:dance-single;\n#DIFFICULTY:Medium;\n#WARPS:1=1;\n#NOTES:\n" +
      EveryBeat(4) +
      ";\n#NOTEDATA:;\n#STEPSTYPE:dance-single;\n#DIFFICULTY:Challenge;\n#NOTES:\n1000\n10001\n"
      ";\n#NOTEDATA:;\n#STEPSTYPE:dance-single;\n#DIFFICULTY:Hard;\n#NOTES:\n0001\n;\n";
  const ImportedSong song = ReadStepManiaText(ssc, "drift.ssc", true);
  ASSERT_EQ(song.charts.size(), 3u) << "the one with a warp is read, the broken one dropped";
  EXPECT_EQ(song.charts[1].diff, kDiffNormal);
  EXPECT_EQ(song.charts[1].notes.size(), 3u);
  EXPECT_EQ(song.charts[2].diff, kDiffHard);
  EXPECT_EQ(song.charts[2].notes.size(), 1u) << "the Hard chart stands in for the Challenge";
  bool said = false;
  // Searches for part of the key because the reason goes on after the column count.
  for (const auto& [what, n] : song.leftOut)
    said |= what.find("the Challenge chart (drift.ssc line 26: the row \"10001\" has 5 columns") !=
            std::string::npos;
  EXPECT_TRUE(said) << ::testing::PrintToString(song.leftOut);

  // In an .sm, a #NOTES short of its fields is a chart left out too, and a misspelled tag is
  // named where a tag the game does not use passes in silence.
  const ImportedSong sm =
      ReadStepManiaText(Sm("#BPMS:0=120;\n#BANNER:reel.png;\n#BANERR:reel.png;\n", EveryBeat(4)) +
                            "#NOTES:dance-single:Hard:\n1000\n;\n",
                        "reel.sm", false);
  ASSERT_EQ(sm.charts.size(), 1u);
  // Comparing the whole map also proves that #BANNER left no entry. The short #NOTES has three
  // fields: the steps type, "Hard" and the rows.
  EXPECT_EQ(sm.leftOut, (std::map<std::string, int>{
                            {"the chart of line 18: a #NOTES has 3 of its six fields", 1},
                            {"the unknown tag #BANERR (line 6)", 1}}));
}

TEST(StepManiaMessages, NameTheFaultAndTheLineOfTheUsersFile) {
  struct Case {
    std::string what, text;
    bool ssc;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"a misspelled #NOTES",
       "#TITLE:Tidewater Reel;\n#MUSIC:tune.wav;\n#BPMS:0=120;\n#NOTES2:dance-single::Hard:4::\n"
       "1000\n;\n",
       false, "reel.sm: no #NOTES (line 4 has #NOTES2, not a tag of the format)"},
      {"a misspelled #NOTES in an .ssc chart",
       "#TITLE:Tidewater Reel;\n#MUSIC:tune.wav;\n#BPMS:0=120;\n#NOTEDATA:;\n"
       "#STEPSTYPE:dance-single;\n#DIFFICULTY:Hard;\n#NOTES2:\n1000\n;\n",
       true,
       "reel.sm line 4: the chart has no #NOTES (line 7 has #NOTES2, not a tag of the format)"},
      {"a row of five columns", Sm("#BPMS:0=120;\n", "1000\n0000\n,\n10001\n"), false,
       "reel.sm line 14: the row \"10001\" has 5 columns, not the 4 of dance-single"},
      {"a keysound left open", Sm("#BPMS:0=120;\n", "1[3000\n"), false,
       "reel.sm line 11: the row \"1[3000\" has an unclosed '['"},
      {"an offset in milliseconds", Sm("#OFFSET:100;\n#BPMS:0=120;\n", EveryBeat(4)), false,
       "reel.sm line 4: #OFFSET:100 puts the first note 100 s before the music starts (the offset "
       "is in seconds); a lead-in over 60 s is refused"},
      {"a tempo that is no number", Sm("#BPMS:0=fast;\n", EveryBeat(4)), false,
       "reel.sm line 4: #BPMS: \"fast\" is not a number"},
      {"a tempo of zero", Sm("#BPMS:0=0;\n", EveryBeat(4)), false,
       "reel.sm line 4: #BPMS: a tempo of 0"},
      {"a tempo of almost nothing", Sm("#BPMS:0=1e-9;\n", EveryBeat(4)), false,
       "reel.sm line 10: the tempos put a note at an impossible time"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      // The format follows the flag and not the file name: the .ssc case is read under the name
      // reel.sm too.
      ReadStepManiaText(c.text, "reel.sm", c.ssc);
      // Reached only if nothing was thrown, so a text that reads without complaint fails its case.
      ADD_FAILURE() << "read";
    } catch (const ImportError& e) {
      EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
    }
  }
}

TEST(StepManiaMusic, IsFoundInsideTheSongsFolderIgnoringCaseAndNowhereElse) {
  TempFolder tmp;
  const fs::path src = tmp.path() / "pack" / "reel";
  const fs::path songs = tmp.path() / "songs";
  WriteTone(src / "Audio" / "Tune.WAV", 8);
  WriteTone(tmp.path() / "pack" / "outside.wav", 1);
  // The link's own path lies inside the song's folder and only its target is outside, so comparing
  // the written path alone would let it through.
  fs::create_symlink(tmp.path() / "pack" / "outside.wav", src / "link.wav");
  const auto withMusic = [](const std::string& music) {
    std::string text = Sm("#BPMS:0=120;\n", EveryBeat(4));
    // Replaces the eight characters of "tune.wav", whose first occurrence is in the #MUSIC line.
    text.replace(text.find("tune.wav"), 8, music);
    return text;
  };
  for (const std::string music : {"/etc/passwd", "../outside.wav", "Audio/../../outside.wav",
                                  "link.wav", "audio/missing.wav"}) {
    SCOPED_TRACE(music);
    WriteText(src / "reel.sm", withMusic(music));
    try {
      ImportSong(src / "reel.sm", songs);
      ADD_FAILURE() << "imported";
    } catch (const ImportError& e) {
      const std::string said = e.what();
      // rfind from position 0 tests that the message starts with this text, so the music name must
      // be quoted as the user wrote it.
      EXPECT_EQ(said.rfind("reel.sm line 3: the music \"" + music + "\" ", 0), 0u) << said;
      EXPECT_NE(
          said.find(music == "audio/missing.wav" ? "is missing" : "outside the song's folder"),
          std::string::npos)
          << said;
    }
    // A refused import must leave no song folder behind. This loop has to run before the
    // successful imports below, which write to the same `songs`.
    EXPECT_FALSE(fs::exists(songs / "Tidewater Reel"));
  }
  for (const std::string music : {"audio/tune.wav", "AUDIO/TUNE.wav"}) {
    SCOPED_TRACE(music);
    WriteText(src / "reel.sm", withMusic(music));
    ImportOptions replace;
    // Both spellings import the same song into `songs`, so the second has to go over the first.
    replace.replace = true;
    const ImportResult r = ImportSong(src / "reel.sm", songs, replace);
    // Compares the whole contents, so the audio must arrive unchanged; the files differ in case
    // from both spellings in the loop.
    EXPECT_EQ(ReadText(songs / r.folder / "inst.wav"), ReadText(src / "Audio" / "Tune.WAV"));
  }
  // Named from inside the song's folder, as `songs import reel.sm` is typed there.
  const fs::path before = fs::current_path();
  // The working directory belongs to the whole process, so it is put back below before `tmp` goes
  // out of scope.
  fs::current_path(src);
  ImportOptions replace;
  replace.replace = true;
  // A bare file name has an empty parent path, yet the music must still be found beside it. The
  // non-fatal check lets the directory be restored even if the import throws.
  EXPECT_NO_THROW(ImportSong("reel.sm", songs, replace));
  fs::current_path(before);
}

}  // namespace
}  // namespace arrowsong
