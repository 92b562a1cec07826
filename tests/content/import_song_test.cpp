// Importing songs: StepMania and osu!mania timing to the millisecond, difficulty choice, what is
// left out, and every bad input refused with nothing written.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <cmath>
#include <map>
#include <random>

#include "../support/mp3_tone.hpp"
#include "../support/song_folders.hpp"
#include "content/chart.hpp"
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

// Times and holds are milliseconds, with ms counted from the start of the music and therefore
// negative for a note before it. Lanes run from 0 to 3, and a hold of 0 is a plain tap.
struct Entry {
  double ms;
  int lane;
  double hold;
};

// The player's entries of an imported chart, in the music's own milliseconds.
std::vector<Entry> Imported(const fs::path& song, const std::string& diff) {
  // The song is read first because its lead-in is needed to convert the chart's times. These
  // expectations are not fatal, so a broken song still yields its entries and the caller's
  // comparison reports the difference too.
  const PlayerSong s = ReadPlayerSong(song);
  EXPECT_TRUE(s.playable()) << s.problem;
  const Root root = ReadChart(ReadText(song / (diff + ".json")));
  EXPECT_TRUE(ValidateChart(root).empty());
  std::vector<Entry> out;
  for (const ChartSection& section : root.song.notes) {
    EXPECT_TRUE(section.mustHitSection) << "every imported chart is the player's";
    // Stored times count from the start of the lead-in silence, so the lead-in is taken off again.
    // In Lantern Steps the first note is stored at 2000 ms, and less the 1750 ms lead-in it is the
    // 250 ms of the source.
    for (const auto& e : section.sectionNotes)
      out.push_back({e[0] - s.leadInMs, static_cast<int>(e[1]), e[2]});
  }
  return out;
}

// Lanes must match exactly, while times and holds may be off by 1 ms. A difference in length
// returns from this helper alone, before any index is used, and the calling test goes on.
void ExpectEntries(const std::vector<Entry>& got, const std::vector<Entry>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE("note " + std::to_string(i));
    EXPECT_NEAR(got[i].ms, want[i].ms, 1.0);
    EXPECT_EQ(got[i].lane, want[i].lane);
    EXPECT_NEAR(got[i].hold, want[i].hold, 1.0);
  }
}

// For a link, bytes holds the path it points to, which is how a zip stores a symbolic link.
struct ZipItem {
  std::string name;
  std::string bytes;
  bool link = false;
};

void MakeZip(const fs::path& file, const std::vector<ZipItem>& items) {
  int err = 0;
  zip_t* z = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  ASSERT_NE(z, nullptr);
  for (const ZipItem& item : items) {
    // With a last argument of 0 libzip neither copies nor frees the buffer. It reads the bytes
    // when the archive is closed, so items must outlive zip_close, as the caller's vector does.
    zip_source_t* src = zip_source_buffer(z, item.bytes.data(), item.bytes.size(), 0);
    const zip_int64_t at = zip_file_add(z, item.name.c_str(), src, ZIP_FL_ENC_UTF_8);
    ASSERT_GE(at, 0) << item.name;
    // A Unix mode sits in the upper 16 bits of the external attributes, hence the shift. S_IFLNK
    // there is what makes the entry a symbolic link and not a regular file.
    if (item.link)
      zip_file_set_external_attributes(z, static_cast<zip_uint64_t>(at), 0, ZIP_OPSYS_UNIX,
                                       static_cast<zip_uint32_t>(S_IFLNK | 0777) << 16);
  }
  // libzip writes the archive on closing, so errors in the earlier steps can surface here, and the
  // file is not usable before this returns 0.
  ASSERT_EQ(zip_close(z), 0);
}

class ImportTest : public ::testing::Test {
 protected:
  // A fixture copied beside a short tone under the name its chart gives.
  fs::path Source(const std::string& fixture, const std::string& audio) {
    // Overwriting is allowed so that a test can ask for the same fixture again. The tone is
    // written anew on each call, which lets several beatmaps share one audio file.
    fs::copy_file(testing::SongFixtures() / fixture, src() / fixture,
                  fs::copy_options::overwrite_existing);
    WriteTone(src() / audio, testing::kToneSeconds);
    return src() / fixture;
  }
  fs::path src() {
    // The folder is created on each call, which does nothing when it exists, so tests can write
    // into src() without any setup.
    fs::create_directories(tmp.path() / "src");
    return tmp.path() / "src";
  }
  // Unlike src(), this does not create the folder. A test that imports straight away therefore
  // also checks that ImportSong makes the songs folder itself.
  fs::path songs() const { return tmp.path() / "songs"; }

  TempFolder tmp;
};

// At 120 BPM a beat takes 500 ms, so beat 4 falls at 2250 ms and is not delayed by the stop that
// follows it. Beat 6 is 2250 + 500 + 1000 = 3750, and its hold of 1000 ends on beat 8 at 4750.
// From there a beat takes 250 ms, which puts beat 8.5 at 4875 and beat 10 at 5250.
TEST_F(ImportTest, StepManiaTempoChangesStopsAndOffsetLandEveryNoteOnItsMillisecond) {
  const ImportResult r = ImportSong(Source("lantern_steps.sm", "music.wav"), songs());
  EXPECT_EQ(r.folder, "Lantern Steps");
  // Beat 0 at 250 ms, 120 BPM to beat 8, a 500 ms stop after beat 4, then 240 BPM.
  ExpectEntries(Imported(songs() / r.folder, "normal"), {{250, 0, 0},
                                                         {750, 1, 0},
                                                         {1250, 2, 0},
                                                         {1750, 3, 0},
                                                         {2250, 0, 0},
                                                         {3750, 0, 1000},
                                                         {4875, 1, 0},
                                                         {5250, 0, 250},
                                                         {5625, 3, 0}});
  // Easy beats Beginner, Challenge beats Hard.
  ExpectEntries(Imported(songs() / r.folder, "easy"), {{250, 0, 0}, {2250, 3, 0}});
  // The count tells which source chart was taken, as the summary below must list 8 hard notes and
  // name the Hard chart among those left out.
  EXPECT_EQ(Imported(songs() / r.folder, "hard").size(), 8u);
  const PlayerSong s = ReadPlayerSong(songs() / r.folder);
  EXPECT_EQ(s.title, "Lantern Steps");
  EXPECT_EQ(s.artist, "Quiet Orchard");
  // The silence is sized so that the first note, 250 ms into the music, comes 2000 ms after the
  // song starts: 2000 - 250 = 1750.
  EXPECT_EQ(s.leadInMs, 1750) << "the first note comes 2 s into the song";
  EXPECT_EQ(s.inst, "inst.wav");
  EXPECT_EQ(s.noteCounts[kDiffNormal], 9);
  // Whatever an import drops has to be said in the summary: mines, lifts, the charts that lost
  // their difficulty to another and the charts of other styles. Each phrase is looked up
  // separately, so their order is free.
  for (const char* said : {"easy 2 notes", "normal 9 notes", "hard 8 notes", "mines 1", "lifts 1",
                           "the Beginner chart", "the Hard chart",
                           "charts that are not dance-single 1", "lead-in 1750 ms"})
    EXPECT_NE(r.summary.find(said), std::string::npos) << said << " in: " << r.summary;
  // The music is copied byte for byte and just renamed, with no re-encoding.
  EXPECT_EQ(ReadText(songs() / r.folder / "inst.wav"), ReadText(src() / "music.wav"));
}

TEST_F(ImportTest, WindowsLineEndsAndAByteOrderMarkReadTheSame) {
  std::string sm = ReadText(testing::SongFixtures() / "lantern_steps.sm");
  std::string crlf = "\xEF\xBB\xBF";
  // Each line feed becomes a carriage return and a line feed, so the rows of notes end in an extra
  // character. The same nine notes must still come out.
  for (char c : sm) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  WriteText(src() / "crlf.sm", crlf);
  WriteTone(src() / "music.wav", testing::kToneSeconds);
  const ImportResult r = ImportSong(src() / "crlf.sm", songs());
  EXPECT_EQ(r.folder, "Lantern Steps");
  EXPECT_EQ(Imported(songs() / r.folder, "normal").size(), 9u);
  EXPECT_EQ(ReadPlayerSong(songs() / r.folder).artist, "Quiet Orchard");
}

TEST_F(ImportTest, SscChartsKeepTheirOwnTempoAndNotesBeforeTheMusicGetALeadIn) {
  // At 150 BPM a beat takes 400 ms, so beat 2 is at 700 ms and beat 3 at 700 + 250 + 400 = 1350.
  // The hard chart's 300 BPM halves the beat to 200 ms from beat 4 at 1750, which gives 1950, 2150
  // and 2350.
  const ImportResult r = ImportSong(Source("copper_kite.ssc", "kite.wav"), songs());
  // 150 BPM, beat 0 at -100 ms, a 250 ms stop after beat 2.
  ExpectEntries(Imported(songs() / r.folder, "normal"),
                {{-100, 0, 0}, {300, 1, 0}, {700, 2, 0}, {1350, 3, 0}, {1750, 0, 800}});
  // Its own 300 BPM from beat 4; the song's stop still holds.
  ExpectEntries(Imported(songs() / r.folder, "hard"), {{-100, 0, 0},
                                                       {300, 1, 0},
                                                       {700, 2, 0},
                                                       {1350, 3, 0},
                                                       {1750, 0, 0},
                                                       {1950, 1, 0},
                                                       {2150, 2, 0},
                                                       {2350, 3, 0}});
  // The first note lies 100 ms before the music, so placing it 2000 ms into the song takes a
  // lead-in of 2100 ms. Without one its stored time would be negative.
  EXPECT_EQ(ReadPlayerSong(songs() / r.folder).leadInMs, 2100);
  EXPECT_FALSE(ReadPlayerSong(songs() / r.folder).has(kDiffEasy));
}

TEST_F(ImportTest, OsuManiaLanesFromXHoldEndsLeadInAndStarOrder) {
  // The three beatmaps name the same audio, so the later calls just write audio.wav again.
  for (const char* f : {"saltmarsh_gentle.osu", "saltmarsh_steep.osu", "saltmarsh_seven.osu"})
    Source(f, "audio.wav");
  // The folder is passed instead of a file, so its beatmaps are imported together as the
  // difficulties of one song.
  const ImportResult r = ImportSong(src(), songs());
  // The denser beatmap is the harder one; the 7-key one is left out of the set.
  ExpectEntries(Imported(songs() / r.folder, "normal"),
                {{500, 0, 0}, {1000, 1, 0}, {1500, 2, 750}, {2500, 3, 0}});
  ExpectEntries(Imported(songs() / r.folder, "hard"), {{500, 0, 0},
                                                       {750, 3, 0},
                                                       {1000, 1, 0},
                                                       {1250, 3, 750},
                                                       {1500, 2, 0},
                                                       {1750, 0, 0},
                                                       {2000, 2, 0},
                                                       {2500, 1, 0}});
  EXPECT_EQ(ReadPlayerSong(songs() / r.folder).leadInMs, 1500) << "the beatmap's AudioLeadIn";
  // The 7-key beatmap is counted as left out here because others in the set can be played.
  // Imported alone, it is refused, as the bad input test checks.
  EXPECT_NE(r.summary.find("beatmaps that are not 4-key mania 1"), std::string::npos) << r.summary;
}

TEST_F(ImportTest, OszArchivesImportLikeTheirBeatmaps) {
  // The tone goes to disk first so that its bytes can be packed into the archive and compared with
  // the imported music at the end.
  WriteTone(src() / "audio.wav", testing::kToneSeconds);
  const std::string audio = ReadText(src() / "audio.wav");
  MakeZip(src() / "saltmarsh.osz",
          {{"saltmarsh_gentle.osu", ReadText(testing::SongFixtures() / "saltmarsh_gentle.osu")},
           {"saltmarsh_steep.osu", ReadText(testing::SongFixtures() / "saltmarsh_steep.osu")},
           {"saltmarsh_seven.osu", ReadText(testing::SongFixtures() / "saltmarsh_seven.osu")},
           {"audio.wav", audio}});
  const ImportResult r = ImportSong(src() / "saltmarsh.osz", songs());
  EXPECT_EQ(Imported(songs() / r.folder, "normal").size(), 4u);
  EXPECT_EQ(Imported(songs() / r.folder, "hard").size(), 8u);
  EXPECT_EQ(ReadText(songs() / r.folder / "inst.wav"), audio);
}

TEST_F(ImportTest, AnMp3TrackIsCopiedAndPlaysAsItIs) {
  std::string sm = ReadText(testing::SongFixtures() / "lantern_steps.sm");
  // The 9 is the length of "music.wav". The new name has capitals in both stem and extension, yet
  // the imported file must be called inst.mp3, in lower case.
  sm.replace(sm.find("music.wav"), 9, "Music.MP3");
  WriteText(src() / "mp3.sm", sm);
  const auto mp3 = testing::EncodeTone(44100, 2, testing::kToneSeconds, 300);
  WriteText(src() / "Music.MP3", std::string(mp3.begin(), mp3.end()));
  const ImportResult r = ImportSong(src() / "mp3.sm", songs());
  PlayerSong s = ReadPlayerSong(songs() / r.folder);
  EXPECT_EQ(s.inst, "inst.mp3");
  // An empty result means that the check found no problem with the song, its MP3 music included.
  EXPECT_TRUE(CheckPlayerSong(s).empty());
  EXPECT_EQ(ReadText(songs() / r.folder / "inst.mp3"), ReadText(src() / "Music.MP3"));
}

TEST_F(ImportTest, OwnChartsAreCheckedAndEveryNoteBecomesThePlayers) {
  // The fixture comes out as the hard chart of the new song, the difficulty its file name ends in.
  const ImportResult r = ImportSong(Source("velvet_compass_hard.json", "inst.wav"), songs());
  // The opponent's entries are the player's now; lane 5 goes.
  ExpectEntries(Imported(songs() / r.folder, "hard"),
                {{2400, 0, 0}, {2900, 1, 300}, {3900, 2, 0}, {4400.5, 3, 0}});
  EXPECT_NE(r.summary.find("entries on no lane 1"), std::string::npos) << r.summary;
  // A song folder of the game's own format imports as a whole.
  const ImportResult again =
      ImportSong(songs() / r.folder, tmp.path() / "other", ImportOptions{false, "", {}, {}});
  // The second import must give the same times in the music as the first. Adding the lead-in
  // twice, or losing it, would shift all of these entries.
  ExpectEntries(Imported(tmp.path() / "other" / again.folder, "hard"),
                {{2400, 0, 0}, {2900, 1, 300}, {3900, 2, 0}, {4400.5, 3, 0}});
}

TEST_F(ImportTest, ANameClashIsRefusedUnlessReplaced) {
  const fs::path sm = Source("lantern_steps.sm", "music.wav");
  ImportSong(sm, songs());
  // The marker is planted before the snapshot. It shows two things: a refused import leaves the
  // folder as it was, and a replacing one swaps the whole folder and does not write over single
  // files.
  WriteText(songs() / "Lantern Steps" / "marker.txt", "the first import");
  const auto before = Tree(songs());
  try {
    ImportSong(sm, songs());
    FAIL() << "a second import of the same title was taken";
  } catch (const ImportError& e) {
    EXPECT_NE(std::string(e.what()).find("already in the songs folder"), std::string::npos)
        << e.what();
  }
  EXPECT_EQ(Tree(songs()), before);
  ImportOptions replace;
  replace.replace = true;
  const ImportResult r = ImportSong(sm, songs(), replace);
  EXPECT_NE(r.summary.find("replaced"), std::string::npos);
  EXPECT_FALSE(fs::exists(songs() / "Lantern Steps" / "marker.txt"));
  // A replacement must leave one song, with neither the old copy nor a numbered second folder
  // beside it.
  EXPECT_EQ(ListPlayerSongs(songs()).size(), 1u);
}

// The .sm fixture under another title, beside its music.
fs::path RetitledStepMania(const fs::path& dir, const std::string& file,
                           const std::string& header) {
  std::string sm = ReadText(testing::SongFixtures() / "lantern_steps.sm");
  // The header's own #ARTIST, when it has one, in place of the fixture's.
  const std::string from = header.find("#ARTIST:") != std::string::npos
                               ? "#TITLE:Lantern Steps;\n#ARTIST:Quiet Orchard;"
                               : "#TITLE:Lantern Steps;";
  // The text must contain the wanted lines exactly. If find came back empty-handed, replace would
  // throw std::out_of_range, so a changed fixture cannot go unnoticed.
  sm.replace(sm.find(from), from.size(), header);
  WriteText(dir / file, sm);
  // The music is written once per folder, and further titles in the same folder reuse it.
  if (!fs::exists(dir / "music.wav")) WriteTone(dir / "music.wav", testing::kToneSeconds);
  return dir / file;
}

TEST_F(ImportTest, TitlesThatShareAFolderNameGetTheirOwnAndReplaceTouchesOnlyTheSameTitle) {
  const std::string harbour = "\xe5\xa4\x9c\xe3\x81\xae\xe6\xb8\xaf";  // two titles of one length
  const std::string station = "\xe6\x9c\x9d\xe3\x81\xae\xe9\xa7\x85";
  // These two titles differ in one character, ':' against '?', and both characters become '_' in a
  // folder name. They are different songs that want the same folder, so the second gets " (2)".
  const std::string rainColon = "\xe9\x9b\xa8:\xe5\x82\x98",
                    rainQuery = "\xe9\x9b\xa8?\xe5\x82\x98";
  const std::string rainFolder = "\xe9\x9b\xa8_\xe5\x82\x98";
  EXPECT_EQ(ImportSong(RetitledStepMania(src(), "a.sm", "#TITLE:" + harbour + ";"), songs()).folder,
            harbour);
  EXPECT_EQ(ImportSong(RetitledStepMania(src(), "b.sm", "#TITLE:" + station + ";"), songs()).folder,
            station);
  EXPECT_EQ(
      ImportSong(RetitledStepMania(src(), "c.sm", "#TITLE:" + rainColon + ";"), songs()).folder,
      rainFolder);
  const fs::path query = RetitledStepMania(src(), "d.sm", "#TITLE:" + rainQuery + ";");
  EXPECT_EQ(ImportSong(query, songs()).folder, rainFolder + " (2)");
  // The marker sits in the first title's folder, so it would vanish if the replacement below went
  // by folder name and not by title.
  WriteText(songs() / rainFolder / "marker.txt", "the other song");

  ImportOptions replace;
  replace.replace = true;
  // The song to replace is found by its title: the query goes back into the folder ending in "
  // (2)" and does not take a third one.
  const ImportResult again = ImportSong(query, songs(), replace);
  EXPECT_EQ(again.folder, rainFolder + " (2)");
  EXPECT_NE(again.summary.find("replaced"), std::string::npos) << again.summary;
  EXPECT_TRUE(fs::exists(songs() / rainFolder / "marker.txt")) << "the other title was touched";
  std::map<std::string, std::string> titles;
  // The folder name loses characters, but the stored title must not. The map pairs each folder
  // with the title exactly as the source gave it.
  for (const PlayerSong& song : ListPlayerSongs(songs())) titles[song.folder] = song.title;
  EXPECT_EQ(titles, (std::map<std::string, std::string>{{harbour, harbour},
                                                        {station, station},
                                                        {rainFolder, rainColon},
                                                        {rainFolder + " (2)", rainQuery}}));

  // A folder named the old way keeps its song, and replacing it keeps the folder.
  testing::MakeSongFolder(songs() / "______", "Old Tide", {"normal"});
  // Writing song.json gives the folder a title that its name no longer shows. The title is six
  // bytes long, which matches the six underscores. The import has to recognise the song by the
  // stored title.
  WriteText(songs() / "______" / "song.json", "{\"title\": \"\xe6\xbd\xae\xe9\xb3\xb4\"}");
  const fs::path tide = RetitledStepMania(src(), "e.sm", "#TITLE:\xe6\xbd\xae\xe9\xb3\xb4;");
  try {
    ImportSong(tide, songs());
    ADD_FAILURE() << "the same title was imported twice";
  } catch (const ImportError& e) {
    EXPECT_NE(std::string(e.what()).find("already in the songs folder (______)"), std::string::npos)
        << e.what();
  }
  EXPECT_EQ(ImportSong(tide, songs(), replace).folder, "______");
  // The five are the two titles of one length, the pair that shares a folder name, and the song
  // under the underscores, which was replaced and not added.
  EXPECT_EQ(ListPlayerSongs(songs()).size(), 5u);

  // What is not a song is never replaced: the name goes to the next free one.
  WriteText(songs() / "Stray", "a file, not a song");
  // A plain file holds the name, and the replace option does not extend to it, so the song moves
  // on to the next free name.
  EXPECT_EQ(ImportSong(RetitledStepMania(src(), "f.sm", "#TITLE:Stray;"), songs(), replace).folder,
            "Stray (2)");
  EXPECT_EQ(ReadText(songs() / "Stray"), "a file, not a song");
}

TEST_F(ImportTest, OlderPacksInLatin1AndRomanisedTitlesAreRead) {
  // The first title holds bytes that are not valid UTF-8, so it is read as Windows-1252: \xe9
  // becomes \xc3\xa9, and \x93 and \x94 become curly quotes. The second is already UTF-8 and must
  // not be converted twice. When #TITLE is empty, the romanised title takes its place and
  // titleTranslit stays empty.
  const struct {
    std::string what, header, title, titleTranslit, artist;
  } cases[] = {
      {"Windows-1252 bytes", "#TITLE:Caf\xe9 \x93Noir\x94;\n#ARTIST:J\xf6rn Vale;",
       "Caf\xc3\xa9 \xe2\x80\x9cNoir\xe2\x80\x9d", "", "J\xc3\xb6rn Vale"},
      {"UTF-8 as it is", "#TITLE:Caf\xc3\xa9 Noir;", "Caf\xc3\xa9 Noir", "", "Quiet Orchard"},
      {"a romanised title", "#TITLE:\xe9\x9b\xaa\xe8\xb7\xaf;\n#TITLETRANSLIT:Yukiji;",
       "\xe9\x9b\xaa\xe8\xb7\xaf", "Yukiji", "Quiet Orchard"},
      {"only a romanised title", "#TITLE:;\n#TITLETRANSLIT:Hoshizora;", "Hoshizora", "",
       "Quiet Orchard"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The counter gives each case a file of its own. The titles differ too, so no import is
    // refused for a name clash.
    const fs::path file = RetitledStepMania(src(), "s" + std::to_string(n++) + ".sm", c.header);
    const ImportResult r = ImportSong(file, songs());
    const PlayerSong s = ReadPlayerSong(songs() / r.folder);
    EXPECT_TRUE(s.playable()) << s.problem;
    EXPECT_EQ(s.title, c.title);
    EXPECT_EQ(s.titleTranslit, c.titleTranslit);
    EXPECT_EQ(s.artist, c.artist);
  }

  // osu! keeps the original script apart from the romanised title.
  std::string osu = ReadText(testing::SongFixtures() / "saltmarsh_gentle.osu");
  // The 16 is the length of "Artist:Tin Heron". The Unicode fields are added after it, and they
  // become title and artist, while the plain fields move to the romanised ones.
  osu.replace(osu.find("Artist:Tin Heron"), 16,
              "Artist:Tin Heron\nTitleUnicode:\xe5\xa1\xa9\xe6\xb2\xa2\nArtistUnicode:"
              "\xe9\x8c\xab\xe9\xb7\xba");
  WriteText(src() / "unicode.osu", osu);
  WriteTone(src() / "audio.wav", testing::kToneSeconds);
  const PlayerSong s = ReadPlayerSong(songs() / ImportSong(src() / "unicode.osu", songs()).folder);
  EXPECT_TRUE(s.playable()) << s.problem;
  EXPECT_EQ(s.title, "\xe5\xa1\xa9\xe6\xb2\xa2");
  EXPECT_EQ(s.titleTranslit, "Saltmarsh Run");
  EXPECT_EQ(s.artist, "\xe9\x8c\xab\xe9\xb7\xba");
  EXPECT_EQ(s.artistTranslit, "Tin Heron");
}

// Every bad input: a clear error, and the songs folder (with a song already in it) untouched.
TEST_F(ImportTest, BadInputIsRefusedWithNothingWritten) {
  // The existing song serves the name clash case, and it gives the snapshot something that a
  // faulty import could damage.
  testing::MakeSongFolder(songs() / "Already Here", "Already Here", {"normal"});
  const auto before = Tree(songs());
  const std::string sm = ReadText(testing::SongFixtures() / "lantern_steps.sm");
  // The text is taken by value, so each case edits its own copy. A phrase that the fixture lacks
  // makes replace throw instead of yielding an unchanged file.
  const auto replaced = [](std::string text, const std::string& from, const std::string& to) {
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  const std::string gentle = ReadText(testing::SongFixtures() / "saltmarsh_gentle.osu");
  WriteTone(src() / "music.wav", testing::kToneSeconds);
  WriteTone(src() / "audio.wav", testing::kToneSeconds);
  const std::string tone = ReadText(src() / "audio.wav");

  struct Case {
    std::string what, file, text, expected;
  };
  const std::vector<Case> cases = {
      {"an invalid own chart", "broken_hard.json", "{\"song\": {\"song\": \"X\", \"notes\": 5}}",
       "not a valid chart"},
      {"an own chart missing its sections", "broken.json", "{\"song\": {\"song\": \"X\"}}",
       "song.notes: missing"},
      {"a format import does not read", "tune.mid", "MThd", "a format import does not read"},
      {"an .sm without dance-single", "doubles.sm",
       "#TITLE:Only Doubles;\n#MUSIC:music.wav;\n#BPMS:0=120;\n#NOTES:dance-double::Hard:5::"
       "10000001\n00000000\n;\n",
       "no dance-single chart"},
      {"a 7-key beatmap", "seven.osu", ReadText(testing::SongFixtures() / "saltmarsh_seven.osu"),
       "7-key beatmap"},
      {"an osu!standard beatmap", "standard.osu", replaced(gentle, "Mode: 3", "Mode: 0"),
       "not an osu!mania beatmap"},
      {"audio that is not audio", "noise.sm", replaced(sm, "music.wav", "noise.wav"),
       "not OGG, WAV or MP3"},
      {"audio that does not decode", "bad_audio.sm", replaced(sm, "music.wav", "bad.wav"),
       "the music \"bad.wav\": truncated WAV file"},
      {"a title that is a stored key", "coins.sm", replaced(sm, "Lantern Steps", "coins"),
       "would collide with a key"},
      {"a title with a slash", "slash.sm", replaced(sm, "Lantern Steps", "Up/Down"),
       "would collide with a key"},
      {"a title ending in _price", "price.sm", replaced(sm, "Lantern Steps", "Lantern_price"),
       "would collide with a key"},
      {"a title already in the folder", "again.sm", replaced(sm, "Lantern Steps", "Already Here"),
       "already in the songs folder"},
      {"music that is missing", "nomusic.sm", replaced(sm, "music.wav", "gone.ogg"),
       "named by #MUSIC is missing"},
  };
  // The name ends in .wav but the content is words, so the refusal has to come from looking at the
  // bytes. The file after it gets past that check and fails in decoding, with a different message.
  WriteText(src() / "noise.wav", "plain words, not audio at all");
  // A RIFF header with nothing decodable after it.
  WriteText(src() / "bad.wav",
            std::string("RIFF\x24\0\0\0WAVE", 12) + "junkjunkjunkjunkjunkjunkjunkjunk");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteText(src() / c.file, c.text);
    try {
      ImportSong(src() / c.file, songs());
      ADD_FAILURE() << "imported";
    } catch (const ImportError& e) {
      EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
    }
    // The snapshot is compared after each case, so a leftover folder or workspace is pinned to the
    // input that caused it.
    EXPECT_EQ(Tree(songs()), before);
  }

  // Archives: climbing, absolute and linked entries, and a chart over the size limit.
  const std::vector<std::pair<std::vector<ZipItem>, std::string>> archives = {
      {{{"ok.osu", gentle}, {"../audio.wav", tone}}, "outside the archive's folder"},
      {{{"ok.osu", gentle}, {"sub/../../audio.wav", tone}}, "outside the archive's folder"},
      {{{"/etc/ok.osu", gentle}, {"audio.wav", tone}}, "outside the archive's folder"},
      {{{"ok.osu", gentle}, {"audio.wav", "/etc/passwd", true}}, "is a link"},
      {{{"huge.osu", std::string((9u << 20), ' ')}, {"audio.wav", tone}}, "MB are refused"},
      {{{"audio.wav", tone}}, "no 4-key osu!mania beatmap"},
  };
  for (std::size_t i = 0; i < archives.size(); ++i) {
    SCOPED_TRACE("archive " + std::to_string(i));
    const fs::path osz = src() / ("bad" + std::to_string(i) + ".osz");
    // The archive is built from real beatmap and audio bytes, apart from the case of the oversized
    // chart, so that an unpacking rule and not broken content decides the refusal.
    MakeZip(osz, archives[i].first);
    try {
      ImportSong(osz, songs());
      ADD_FAILURE() << "imported";
    } catch (const ImportError& e) {
      EXPECT_NE(std::string(e.what()).find(archives[i].second), std::string::npos) << e.what();
    }
    EXPECT_EQ(Tree(songs()), before);
  }
  // Seen from the archive's own folder, ../audio.wav is this path. A file that climbed out of a
  // folder inside songs() would show up in the tree comparison instead.
  EXPECT_FALSE(fs::exists(tmp.path() / "audio.wav")) << "nothing outside the folder";

  // A huge source file is refused before it is read.
  const fs::path huge = src() / "huge.sm";
  WriteText(huge, "#TITLE:Huge;");
  // Growing the file sets its size without writing 9 MB of text. 9u << 20 is 9437184 bytes, just
  // past the 8 MB limit, and the added bytes read as zeros.
  fs::resize_file(huge, 9u << 20);
  try {
    ImportSong(huge, songs());
    ADD_FAILURE() << "a 9 MB chart was read";
  } catch (const ImportError& e) {
    EXPECT_NE(std::string(e.what()).find("is 9 MB; chart files over 8 MB are refused"),
              std::string::npos)
        << e.what();
  }
  EXPECT_EQ(Tree(songs()), before);
}

// A song no play could win is refused, in the words of the source and without a working path.
TEST_F(ImportTest, SongsThatCouldNotBeWonAreRefused) {
  testing::MakeSongFolder(songs() / "Already Here", "Already Here", {"normal"});
  const auto before = Tree(songs());
  const std::string gentle = ReadText(testing::SongFixtures() / "saltmarsh_gentle.osu");
  const auto replaced = [&](const std::string& from, const std::string& to) {
    std::string text = gentle;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  WriteTone(src() / "audio.wav", testing::kToneSeconds);
  // The length is in seconds, 2 * 3600 = 7200, which the message gives as 2:00:00. The limit is 20
  // minutes.
  testing::WriteLongOgg(src() / "long.ogg", 2 * 3600);
  struct Case {
    std::string what, text, expected;
  };
  // The tone lasts 6 seconds, as the messages show. The added note at 9000 ms comes after that. A
  // lead-in of 100 s breaks the 60 s limit, while one of 8 s keeps to it and is refused for being
  // longer than the music.
  const std::vector<Case> cases = {
      {"a note after the music", gentle + "448,192,9000,1,0,0:0:0:0:\n",
       "the normal chart: a note at 9.000 s into the music, after it ends at 6.000 s"},
      {"a lead-in over the game's", replaced("AudioLeadIn: 1500", "AudioLeadIn: 100000"),
       "saltmarsh.osu: line 5: AudioLeadIn: a lead-in of 100.000 s before the music; the game "
       "plays at most 60.000 s of silence before a song"},
      {"a lead-in past the music", replaced("AudioLeadIn: 1500", "AudioLeadIn: 8000"),
       "a lead-in of 8.000 s is longer than the music (6.000 s)"},
      {"music over the limit", replaced("audio.wav", "long.ogg"),
       "the music \"long.ogg\": the audio runs 2:00:00 or more; tracks over 20 minutes are "
       "refused"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteText(src() / "saltmarsh.osu", c.text);
    try {
      ImportSong(src() / "saltmarsh.osu", songs());
      ADD_FAILURE() << "imported";
    } catch (const ImportError& e) {
      EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
      // ".import-" begins the name of the workspace inside the songs folder. An error has to speak
      // of the user's own file and not of that passing copy.
      EXPECT_EQ(std::string(e.what()).find(".import-"), std::string::npos) << e.what();
    }
    EXPECT_EQ(Tree(songs()), before);
  }
}

// Beatmaps made on other systems name their audio in another case, or in a subfolder with '\\';
// either is found, and nothing outside the beatmap's folder is.
TEST_F(ImportTest, OsuAudioIsFoundWhateverItsCaseButOnlyInTheBeatmapsFolder) {
  const std::string gentle = ReadText(testing::SongFixtures() / "saltmarsh_gentle.osu");
  // The audio outside really exists, so the last two cases are refused for where they point and
  // not because a file is missing.
  WriteTone(tmp.path() / "outside" / "harbor.wav", testing::kToneSeconds);
  // An empty file means that the import must be refused. Otherwise it is the real path on disk,
  // which differs from audioName in case or in its separator.
  struct Case {
    std::string what, audioName, file;  // `file`: where the audio is under the folder
    bool linkedFolder = false;          // `tracks` links to a folder outside
  };
  const std::vector<Case> cases = {
      {"another case beside it", "harbor.wav", "Harbor.WAV"},
      {"a subfolder named with a backslash", "Tracks\\harbor.wav", "tracks/HARBOR.wav"},
      {"a subfolder named with a slash", "tracks/Harbor.wav", "Tracks/harbor.wav"},
      {"up and out", "../outside/harbor.wav", ""},
      {"through a link", "tracks/harbor.wav", "", true},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    const fs::path dir = tmp.path() / ("beatmap" + std::to_string(i));
    std::string text = gentle;
    text.replace(text.find("audio.wav"), 9, c.audioName);
    WriteText(dir / "gentle.osu", text);
    if (!c.file.empty()) WriteTone(dir / c.file, testing::kToneSeconds);
    if (c.linkedFolder) fs::create_directory_symlink(tmp.path() / "outside", dir / "tracks");
    // Each beatmap is imported once by its file and once by its folder, so both ways in must apply
    // the same search rules.
    for (const fs::path& source : {dir / "gentle.osu", dir}) {
      const fs::path into = tmp.path() / ("songs" + std::to_string(i));
      if (c.file.empty()) {
        EXPECT_THROW(ImportSong(source, into), ImportError) << source;
        EXPECT_TRUE(ListPlayerSongs(into).empty());
        continue;
      }
      // The second source carries the same title into the same songs folder, and without this
      // option it would be refused as a clash.
      ImportOptions replace;
      replace.replace = true;
      const ImportResult r = ImportSong(source, into, replace);
      EXPECT_EQ(ReadText(into / r.folder / "inst.wav"), ReadText(dir / c.file)) << source;
    }
  }
}

TEST(OsuBeatmap, AnyXFindsALaneAndTheLeadInIsKeptAsWritten) {
  // The field is 512 wide, so each of the four lanes spans 128: 127 is in lane 0, 128 in lane 1,
  // and 383 is the last of lane 2. Values outside are clamped, with 512 going to lane 3 and not 4.
  // 1e12 does not fit a 32-bit int, so it must be clamped before any such conversion.
  const std::vector<std::pair<std::string, int>> xs = {{"-1e12", 0}, {"0", 0},   {"127", 0},
                                                       {"128", 1},   {"383", 2}, {"511", 3},
                                                       {"512", 3},   {"1e12", 3}};
  std::string text =
      "osu file format v14\n[General]\nAudioFilename: a.wav\nAudioLeadIn: 100000\nMode: 3\n"
      "[Difficulty]\nCircleSize:4\n[HitObjects]\n";
  // Notes are written 1000 ms apart in rising order, so each note read back can be matched to its
  // x by index.
  for (std::size_t i = 0; i < xs.size(); ++i)
    text += xs[i].first + ",192," + std::to_string(1000 * (i + 1)) + ",1,0,0:0:0:0:\n";
  const OsuBeatmap map = ReadOsuBeatmap(text, "lanes.osu");
  ASSERT_EQ(map.notes.size(), xs.size());
  for (std::size_t i = 0; i < xs.size(); ++i)
    EXPECT_EQ(map.notes[i].lane, xs[i].second) << xs[i].first;
  EXPECT_EQ(map.leadInMs, 100000) << "refused at import, not cut to fit";
}

TEST(ChartWriter, WritesThePlayersSectionsAtTheGivenMilliseconds) {
  std::vector<ChartNote> notes;
  // The odd step of 123.456 ms gives times that do not fall on whole milliseconds. Lanes cycle
  // through 0 to 3, and each third note, from the first on, has a hold of 99.5 ms.
  for (int i = 0; i < 40; ++i) notes.push_back({2000 + i * 123.456, i % 4, i % 3 ? 0.0 : 99.5});
  // The quotes and the backslash in the title need escaping in JSON. Reading the result back with
  // ReadChart checks the writer against the game's own reader.
  const Root root = ReadChart(WriteChartJson("Quote \"and\" slash \\", notes));
  EXPECT_EQ(root.song.song, "Quote \"and\" slash \\");
  std::size_t k = 0;
  for (const ChartSection& section : root.song.notes) {
    EXPECT_TRUE(section.mustHitSection);
    for (const auto& e : section.sectionNotes) {
      ASSERT_LT(k, notes.size());
      // The source values are doubles and the chart holds 32-bit floats, so an exact match cannot
      // be expected. Near 6800 ms neighbouring floats are about 0.0005 apart, well within 0.01.
      EXPECT_NEAR(e[0], notes[k].ms, 0.01);
      EXPECT_EQ(e[1], notes[k].lane);
      EXPECT_NEAR(e[2], notes[k].holdMs, 0.01);
      ++k;
    }
  }
  // The index runs across section borders, so this final count shows that no note was lost where
  // one section ends and the next begins.
  EXPECT_EQ(k, notes.size());
}

}  // namespace
}  // namespace arrowsong

namespace arrowsong {
namespace {

TEST(OsuBeatmap, EarlyFileFormatsPlay24MsLaterAndTimesMayHaveFractions) {
  std::string text = testing::ReadText(testing::SongFixtures() / "saltmarsh_gentle.osu");
  const OsuBeatmap v14 = ReadOsuBeatmap(text, "v14.osu");
  text.replace(text.find("v14"), 3, "v4");
  // The note at 1000 ms gets a fraction. Its whole part is taken and the 24 ms of the early format
  // are added, which gives 1024 and not 1024.6 or 1025.
  text.replace(text.find(",1000,"), 6, ",1000.6,");
  const OsuBeatmap v4 = ReadOsuBeatmap(text, "v4.osu");
  ASSERT_EQ(v4.notes.size(), v14.notes.size());
  EXPECT_EQ(v4.notes[0].ms, v14.notes[0].ms + 24);
  EXPECT_EQ(v4.notes[1].ms, 1024) << "osu! reads a time with a fraction as its whole part";
  EXPECT_EQ(v14.leadInMs, 1500);
}

TEST(ImportSources, APackFolderImportsEachOfItsSongs) {
  testing::TempFolder tmp;
  const fs::path pack = tmp.path() / "pack";
  fs::create_directories(pack / "one");
  fs::create_directories(pack / "two");
  fs::copy_file(testing::SongFixtures() / "lantern_steps.sm", pack / "one" / "lantern_steps.sm");
  testing::WriteTone(pack / "one" / "music.wav", testing::kToneSeconds);
  fs::copy_file(testing::SongFixtures() / "copper_kite.ssc", pack / "two" / "copper_kite.ssc");
  testing::WriteTone(pack / "two" / "kite.wav", testing::kToneSeconds);
  // The songs must come back in this order, since vectors compare element by element. A folder
  // that is itself a song comes back as the single source, so callers can loop over the result in
  // either case.
  EXPECT_EQ(ImportSources(pack), (std::vector<fs::path>{pack / "one", pack / "two"}));
  EXPECT_EQ(ImportSources(pack / "one"), std::vector<fs::path>{pack / "one"});
  for (const fs::path& p : ImportSources(pack)) ImportSong(p, tmp.path() / "songs");
  EXPECT_EQ(ListPlayerSongs(tmp.path() / "songs").size(), 2u);
}

TEST(ImportSources, AWorkspaceLeftByAKilledImportGoesWithTheNextOne) {
  testing::TempFolder tmp;
  const fs::path songs = tmp.path() / "songs";
  testing::WriteText(songs / ".import-dead" / "normal.json", "{}");
  testing::WriteText(songs / ".import-live" / "normal.json", "{}");
  // The age is set after the file inside is written, because creating a file renews its folder's
  // time. The other workspace keeps the present time, and that age difference is all that
  // separates the two.
  fs::last_write_time(songs / ".import-dead",
                      fs::file_time_type::clock::now() - std::chrono::hours(1));
  fs::copy_file(testing::SongFixtures() / "lantern_steps.sm", tmp.path() / "l.sm");
  testing::WriteTone(tmp.path() / "music.wav", testing::kToneSeconds);
  ImportSong(tmp.path() / "l.sm", songs);
  EXPECT_FALSE(fs::exists(songs / ".import-dead"));
  EXPECT_TRUE(fs::exists(songs / ".import-live")) << "another import may still be using it";
}

}  // namespace
}  // namespace arrowsong

namespace arrowsong {
namespace {

// Outside files in every shape: mangled copies of the fixtures either import or fail with an
// ImportError; nothing else escapes, and nothing is left behind (the sanitizers watch the rest).
TEST(ImportRobustness, MangledChartsImportOrFailCleanly) {
  testing::TempFolder tmp;
  const fs::path songs = tmp.path() / "songs";
  // The folder has to exist before the first round. If that round were refused before creating it,
  // the directory iterator below would throw.
  fs::create_directories(songs);
  testing::WriteTone(tmp.path() / "music.wav", testing::kToneSeconds);
  for (const char* audio : {"kite.wav", "audio.wav"})
    fs::copy_file(tmp.path() / "music.wav", tmp.path() / audio);
  // Most of these are characters that the formats give a meaning, such as separators, note types
  // and line ends. 1e300 is a number far beyond any usable time or tempo.
  const char* inserts[] = {":", ";", ",", "#", "=", "\n", "9", "-", "2", "3", "M", "1e300", "0"};
  // The seed is fixed and the standard defines this generator's output, so a failing round can be
  // repeated.
  std::mt19937 random(17);
  int imported = 0, refused = 0;
  for (const char* fixture : {"lantern_steps.sm", "copper_kite.ssc", "saltmarsh_steep.osu"}) {
    const std::string original = testing::ReadText(testing::SongFixtures() / fixture);
    for (int round = 0; round < 150; ++round) {
      std::string text = original;
      for (int edits = 1 + static_cast<int>(random() % 4); edits > 0; --edits) {
        const std::size_t at = random() % text.size();
        switch (random() % 3) {
          case 0: text.erase(at, 1 + random() % 8); break;
          case 1: text.insert(at, inserts[random() % std::size(inserts)]); break;
          default: text.resize(std::max<std::size_t>(1, at)); break;
        }
        // The next edit takes a remainder by the text's size, which must not be zero. An erase
        // from the start of a very short text can leave it empty.
        if (text.empty()) text = "#";
      }
      const fs::path file =
          tmp.path() / (std::string("mangled") + fs::path(fixture).extension().string());
      testing::WriteText(file, text);
      ImportOptions options;
      // Mangled copies often keep the title, and without this option those after the first would
      // be refused as clashes before their charts were put to use.
      options.replace = true;
      try {
        ImportSong(file, songs, options);
        ++imported;
      } catch (const ImportError&) {
        ++refused;
      }
      // Workspaces are looked for after both outcomes, since a refused import must clear its own
      // away just as a finished one does.
      for (const auto& e : fs::directory_iterator(songs))
        ASSERT_NE(e.path().filename().string().rfind(".import-", 0), 0u) << "a workspace was left";
    }
  }
  // Archives with bytes flipped or cut: refused or imported, never more.
  const std::string osz = testing::ReadText([&] {
    MakeZip(tmp.path() / "good.osz",
            {{"a.osu", testing::ReadText(testing::SongFixtures() / "saltmarsh_gentle.osu")},
             {"audio.wav", testing::ReadText(tmp.path() / "audio.wav")}});
    return tmp.path() / "good.osz";
  }());
  for (int round = 0; round < 60; ++round) {
    std::string bytes = osz;
    // Each third archive is also cut short, possibly to nothing. The check for an empty string in
    // the loop below then prevents a remainder by zero.
    if (round % 3 == 0) bytes.resize(random() % bytes.size());
    for (int flips = 1 + static_cast<int>(random() % 6); flips > 0 && !bytes.empty(); --flips)
      bytes[random() % bytes.size()] = static_cast<char>(random());
    testing::WriteText(tmp.path() / "mangled.osz", bytes);
    ImportOptions options;
    options.replace = true;
    try {
      ImportSong(tmp.path() / "mangled.osz", songs, options);
      ++imported;
    } catch (const ImportError&) {
      ++refused;
    }
  }
  // Both outcomes must occur at least once. If all inputs were refused, or all taken, the rounds
  // would show little about the other path.
  EXPECT_GT(imported, 0);
  EXPECT_GT(refused, 0);
}

}  // namespace
}  // namespace arrowsong
