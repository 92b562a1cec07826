// The songs folder: reading headers, what makes a song broken, the full check, the next song and
// the lead-in.

#include <gtest/gtest.h>

#include "../support/song_folders.hpp"
#include "content/player_songs.hpp"
#include "content/progress_store.hpp"
#include "platform/data/prefs.hpp"
#include "platform/media/sdl_backend.hpp"

namespace arrowsong {
namespace {

namespace fs = std::filesystem;
using testing::MakeSongFolder;
using testing::TempFolder;
using testing::WriteText;
using testing::WriteTone;

// Difficulties and tracks are worked out from the file names alone here, with no song.json to name
// them. The folder has charts for easy and hard and none for normal, so the gap between them
// exercises both has() and the fallback in Nearest().
TEST(PlayerSongs, AFolderWithoutAManifestIsFoundByItsFileNames) {
  TempFolder tmp;
  MakeSongFolder(tmp.path() / "Plum Harbor", "Plum Harbor", {"easy", "hard"});
  WriteTone(tmp.path() / "Plum Harbor" / "voices.wav", 1);
  const PlayerSong s = ReadPlayerSong(tmp.path() / "Plum Harbor");
  EXPECT_TRUE(s.playable()) << s.problem;
  EXPECT_EQ(s.title, "Plum Harbor");
  EXPECT_TRUE(s.has(kDiffEasy));
  EXPECT_FALSE(s.has(kDiffNormal));
  EXPECT_TRUE(s.has(kDiffHard));
  EXPECT_EQ(s.inst, "inst.wav");
  EXPECT_EQ(s.voices, "voices.wav");
  EXPECT_EQ(s.Nearest(kDiffNormal), kDiffEasy) << "no normal: the easiest there is";
  EXPECT_EQ(s.Nearest(kDiffHard), kDiffHard);
}

TEST(PlayerSongs, ListingSkipsWorkFoldersAndLinksAndKeepsFolderOrder) {
  TempFolder tmp;
  // Created out of name order, so a sorted list can't come from creation order. The ".import-1234"
  // folder gets the same contents as the others, which means its name is what keeps it out.
  for (const char* name : {"b song", "a song", ".import-1234"})
    MakeSongFolder(tmp.path() / name, name, {"normal"});
  // The link points at a good song, so following it would list that song twice and break the size
  // check below. This overload throws if the system refuses to make the link.
  fs::create_directory_symlink(tmp.path() / "a song", tmp.path() / "c link");
  WriteText(tmp.path() / "stray.txt", "not a song");
  const auto songs = ListPlayerSongs(tmp.path());
  ASSERT_EQ(songs.size(), 2u);
  EXPECT_EQ(songs[0].folder, "a song");
  EXPECT_EQ(songs[1].folder, "b song");
  // A folder that does not exist and an empty path both give an empty list rather than an
  // exception.
  EXPECT_TRUE(ListPlayerSongs(tmp.path() / "absent").empty());
  EXPECT_TRUE(ListPlayerSongs({}).empty());
}

// Each broken folder names the file and the problem, from its header alone.
TEST(PlayerSongs, BrokenHeadersSayWhichFileAndWhy) {
  TempFolder tmp;
  struct Case {
    std::string name;
    std::function<void(const fs::path&)> make;
    // A part of the expected message, not the whole of it: "song.json: " pins the file named and
    // leaves the wording after it free.
    std::string problem;
  };
  // The returned function holds its own copy of json. It runs later, in the loop below, when this
  // parameter is gone, so a capture by reference would dangle.
  const auto manifest = [](const std::string& json) {
    return [json](const fs::path& d) {
      // Start from a complete folder, so that the manifest written next is the one thing that can
      // be wrong.
      MakeSongFolder(d, "x", {"normal"});
      WriteText(d / kManifestName, json);
    };
  };
  const std::vector<Case> cases = {
      {"no chart", [](const fs::path& d) { WriteTone(d / "inst.wav", 1); }, "no chart"},
      {"no audio",
       [](const fs::path& d) {
         MakeSongFolder(d, "x", {"normal"});
         fs::remove(d / "inst.wav");
       },
       "no instrumental track"},
      {"audio that is text",
       [](const fs::path& d) {
         MakeSongFolder(d, "x", {"normal"});
         // The file keeps its .wav name, so the problem has to be found from its contents.
         WriteText(d / "inst.wav", "hello there, not audio");
       },
       "inst.wav: is not OGG, WAV or MP3 audio"},
      {"empty chart",
       [](const fs::path& d) {
         MakeSongFolder(d, "x", {"normal"});
         WriteText(d / "normal.json", "");
       },
       "normal.json: is empty"},
      {"bad manifest", manifest("{\"title\": 5}"), "song.json: "},
      {"climbing chart",
       manifest("{\"charts\": {\"hard\": \"../hard.json\"}, \"inst\": \"inst.wav\"}"),
       "is not a file name in the folder"},
      {"missing chart", manifest("{\"charts\": {\"hard\": \"gone.json\"}, \"inst\": \"inst.wav\"}"),
       "gone.json: missing"},
      {"reserved title", manifest("{\"title\": \"coins\"}"), "keeps for its own stored keys"},
      {"slash title", manifest("{\"title\": \"Left/Right\"}"), "keeps for its own stored keys"},
      {"vocal week without vocals", manifest("{\"week\": 3}"), "has none"},
      {"no such week", manifest("{\"week\": 9}"), "not a week of the game"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = tmp.path() / c.name;
    fs::create_directories(dir);
    c.make(dir);
    const PlayerSong s = ReadPlayerSong(dir);
    EXPECT_FALSE(s.playable());
    EXPECT_NE(s.problem.find(c.problem), std::string::npos) << s.problem;
  }
}

TEST(PlayerSongs, TheFullCheckReadsChartsAndDecodesAudio) {
  TempFolder tmp;
  const fs::path d = tmp.path() / "Ochre Lanes";
  MakeSongFolder(d, "Ochre Lanes", {"normal", "hard"});
  PlayerSong s = ReadPlayerSong(d);
  EXPECT_TRUE(CheckPlayerSong(s).empty());
  EXPECT_EQ(s.noteCounts[kDiffNormal], 4);
  // Well-formed JSON whose one section lacks sectionNotes, a fault that shows once the chart
  // itself is read.
  WriteText(d / "hard.json", "{\"song\": {\"song\": \"Ochre Lanes\", \"notes\": [{}]}}");
  // The length 12 is needed because the literal holds zero bytes; without it the string would end
  // after "RIFF$". The size field says 36 bytes follow, but there are 25: "WAVE" and 21 of
  // garbage.
  WriteText(d / "inst.wav", std::string("RIFF\x24\0\0\0WAVE", 12) + "garbagegarbagegarbage");
  s = ReadPlayerSong(d);
  ASSERT_TRUE(s.playable()) << "headers alone look fine";
  const auto problems = CheckPlayerSong(s);
  ASSERT_EQ(problems.size(), 2u);
  // rfind with position 0 can match at the start only, so this is a prefix test. The indexes also
  // fix the order of the list: chart problems come before audio ones.
  EXPECT_EQ(problems[0].rfind("hard.json: song.notes[0].sectionNotes: missing", 0), 0u)
      << problems[0];
  EXPECT_EQ(problems[1].rfind("inst.wav: truncated WAV file", 0), 0u) << problems[1];
}

// A song already in the folder that no play could win is broken: a note after its music, or a
// lead-in longer than the music.
TEST(PlayerSongs, TheFullCheckFindsSongsThatCannotBeWon) {
  TempFolder tmp;
  const fs::path late = tmp.path() / "Late Lantern";
  MakeSongFolder(late, "Late Lantern", {"hard"}, 2.5);  // notes up to 3 s
  const fs::path slow = tmp.path() / "Slow Bell";
  // Chart times count from the start of the lead-in. With 5 s of lead-in, the note at 6 s falls 1
  // s into the 4 s of music, so the note is in range and the lead-in is the single problem.
  MakeSongFolder(slow, "Slow Bell", {"normal"}, 4, {{6000, 0, 0}});
  WriteText(slow / kManifestName, "{\"title\": \"Slow Bell\", \"leadInMs\": 5000}");
  // std::pair deduces const char* for both messages, so the two pairs share one type although the
  // literals differ in length.
  for (const auto& [dir, problem] :
       {std::pair{late, "hard.json: a note at 3.000 s into the music, after it ends at 2.500 s"},
        std::pair{slow, "song.json: a lead-in of 5.000 s is longer than the music (4.000 s)"}}) {
    PlayerSong s = ReadPlayerSong(dir);
    ASSERT_TRUE(s.playable()) << s.problem;
    EXPECT_EQ(CheckPlayerSong(s), std::vector<std::string>{problem});
  }
}

TEST(PlayerSongs, TheNextSongFollowsTheFolderSkipsBrokenOnesAndWraps) {
  TempFolder tmp;
  MakeSongFolder(tmp.path() / "a", "a", {"easy", "normal", "hard"});
  MakeSongFolder(tmp.path() / "b", "b", {"normal"});
  fs::create_directories(tmp.path() / "c");  // broken: nothing in it
  MakeSongFolder(tmp.path() / "c2", "c2", {"normal"});
  // The files are in place, but notes is a number instead of a list, so skipping this song takes a
  // look inside the chart.
  WriteText(tmp.path() / "c2" / "normal.json", "{\"song\": {\"song\": \"c2\", \"notes\": 3}}");
  MakeSongFolder(tmp.path() / "d", "d", {"easy", "hard"});
  // This setting is shared by the whole program and would outlive the test, so it is cleared at
  // the end.
  SetPlayerSongsFolder(tmp.path());
  const auto next = [](const std::string& after, int diff) {
    auto n = NextPlayerSong(after, diff);
    return n ? n->song.folder + ":" + DifficultyName(n->diff) : std::string("none");
  };
  EXPECT_EQ(next("a", kDiffHard), "b:normal");
  EXPECT_EQ(next("b", kDiffNormal), "d:easy") << "c is broken, c2's chart is; d has no normal";
  EXPECT_EQ(next("d", kDiffHard), "a:hard") << "round to the first";
  // No folder is called "bb". The name sorts between "b" and "c", so the search goes on past c and
  // c2 to d.
  EXPECT_EQ(next("bb", kDiffEasy), "d:easy") << "a removed song leads on from its place";
  SetPlayerSongsFolder(tmp.path() / "empty");
  EXPECT_EQ(next("a", kDiffNormal), "none");
  SetPlayerSongsFolder({});
}

TEST(PlayerSongs, ChoosingWritesTheFreePlayChoiceThatTheGameReadsBack) {
  Prefs::OpenMemory();
  // Built by hand with no folder on disk: the choice is stored and read back by name, without
  // needing the song's files.
  PlayerSong s;
  s.folder = "Tin Fields";
  s.week = 2;
  ChoosePlayerSong(s, kDiffHard);
  EXPECT_EQ(ChosenPlayerSong(), "Tin Fields");
  EXPECT_EQ(Prefs::GetInt(keys::kDiff), kDiffHard);
  EXPECT_EQ(Prefs::GetInt(keys::kWeek), 2);
  // Only the mode changes; the chosen song is not cleared, so the empty answer below comes from
  // the mode.
  Prefs::SetString(keys::kGameMode, modes::kStoryMode);
  EXPECT_FALSE(ChosenPlayerSong()) << "story mode plays no folder song";
  Prefs::OpenMemory();
}

TEST(PlayerSongs, LoadingForPlayRefusesNamesOutsideTheFolderAndAddsTheLeadIn) {
  TempFolder tmp;
  MakeSongFolder(tmp.path() / "Rain Gauge", "Rain Gauge", {"normal"}, 1);
  WriteText(tmp.path() / "Rain Gauge" / kManifestName, "{\"leadInMs\": 500}");
  SetPlayerSongsFolder(tmp.path());
  const PlayerSongPlay play = LoadPlayerSongForPlay("Rain Gauge", kDiffNormal);
  // The tone has 8000 frames a second, so 500 ms of lead-in is 4000 frames, at indexes 0 to 3999
  // in front of the music.
  EXPECT_EQ(play.inst->frames(), 8000 + 4000) << "1 s of tone after 0.5 s of silence";
  EXPECT_EQ(play.inst->samples[3999], 0.0f);
  EXPECT_FALSE(play.voices);
  // An empty name matters as much as the climbing ones: joined to the songs folder, it would give
  // that folder itself.
  for (const char* bad : {"..", "../Rain Gauge", ".import-1", "a/b", ""})
    EXPECT_THROW(LoadPlayerSongForPlay(bad, kDiffNormal), std::runtime_error) << bad;
  // Loading does not fall back to the nearest difficulty: this song has a normal chart, and asking
  // for hard throws.
  EXPECT_THROW(LoadPlayerSongForPlay("Rain Gauge", kDiffHard), std::runtime_error);
  SetPlayerSongsFolder({});
}

TEST(PlayerSongs, FolderNamesKeepEveryScriptAndReplaceOnlyWhatAPathCannotHold) {
  std::string longKanji;
  // 300 bytes in all, well over the 120 that a folder name may take.
  for (int i = 0; i < 100; ++i) longKanji += "\xe7\x81\xaf";  // U+706F, three bytes each
  // Replacing comes before trimming: "../../etc" turns into ".._.._etc", then loses its leading
  // dots to give "_.._etc". "..." is trimmed to nothing and becomes "song". A control character of
  // two bytes, as in the C1 case, gives one underscore; that literal is split because "\x9b" would
  // otherwise take the digits "31" into its escape.
  const struct {
    std::string title, folder;
  } cases[] = {
      {"Lantern Steps", "Lantern Steps"},
      {"../../etc", "_.._etc"},
      {"...", "song"},
      {" .hidden ", "hidden"},
      {"Caf\xc3\xa9: Nine?", "Caf\xc3\xa9_ Nine_"},
      {"Don't Stop & Go (Live)", "Don't Stop & Go (Live)"},
      // Japanese, Greek and Cyrillic as they are.
      {"\xe5\xa4\x9c\xe3\x81\xae\xe6\xb8\xaf", "\xe5\xa4\x9c\xe3\x81\xae\xe6\xb8\xaf"},
      {"\xce\xa6\xcf\x89\xcf\x82 \xd0\x9b\xd1\x83\xd0\xbd\xd0\xb0",
       "\xce\xa6\xcf\x89\xcf\x82 \xd0\x9b\xd1\x83\xd0\xbd\xd0\xb0"},
      {"a/b\\c<d>e|f*g\"h", "a_b_c_d_e_f_g_h"},
      {"Gray\x1b]2;owned\x07", "Gray_]2;owned_"},
      {"C1\xc2\x9b"
       "31m",
       "C1_31m"},
      {"bad \xff byte", "bad _ byte"},
      {std::string(200, 'x'), std::string(120, 'x')},
      // Cut between characters: 40 whole ones.
      {longKanji, longKanji.substr(0, 120)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    EXPECT_EQ(FolderNameFor(c.title), c.folder);
  }
}

}  // namespace
}  // namespace arrowsong

namespace arrowsong {
namespace {

TEST(PlayerSongs, ACoverIsSizedFromItsHeaderAndDecodedWhenDrawn) {
  testing::TempFolder tmp;
  const fs::path d = tmp.path() / "Teal Kiln";
  testing::MakeSongFolder(d, "Teal Kiln", {"normal"});
  // Three by two, so six pixels. One has 0x80 in its top byte where the others have 0xFF, so
  // losing that byte on the way through the file would fail the pixel comparison.
  Image32 picture{3, 2, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0x80FFFFFF, 0xFF000000, 0xFF123456}};
  ASSERT_TRUE(WritePngFile(d / "cover.png", picture));
  const PlayerSong s = ReadPlayerSong(d);
  ASSERT_EQ(s.cover, "cover.png");
  const Sprite cover = PlayerSongCover(s);
  ASSERT_TRUE(cover);
  // The size is asked for before pixels() is called, so it has to be right without the picture
  // having been drawn.
  EXPECT_EQ(cover->width, 3);
  EXPECT_EQ(cover->height, 2);
  EXPECT_EQ(cover->pixels().pixels, picture.pixels);
  // Not a PNG: no cover at all, and the full check says why.
  testing::WriteText(d / "cover.png", "just words");
  PlayerSong bad = ReadPlayerSong(d);
  EXPECT_FALSE(PlayerSongCover(bad));
  const auto problems = CheckPlayerSong(bad);
  // The charts and audio are still good, so the cover accounts for the single problem.
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0], "cover.png: not a PNG picture");
}

}  // namespace
}  // namespace arrowsong
