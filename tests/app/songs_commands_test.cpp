// `arrowsong songs ...`: where the folder is, listing, checking (exit 1 naming the file),
// importing several sources with one line each, and removing.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <sstream>

#include "../support/process.hpp"
#include "../support/song_folders.hpp"
#include "app/songs_commands.hpp"
#include "content/player_songs.hpp"

namespace arrowsong {
namespace {

namespace fs = std::filesystem;
using testing::MakeSongFolder;
using testing::TempFolder;
using testing::WriteText;

// Exercises the song commands in two ways: in-process calls that write to a string stream, and
// runs of the real binary where exit codes, shell arguments or signals matter. Each test works in
// its own temporary data folder and builds its songs there from fixtures and generated tones.
// Output is split into lines here so that a test can check one line per song or source. Later
// steps in a test often depend on the songs an earlier step left behind, so their order matters.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream in(text);
  std::string line;
  while (std::getline(in, line)) out.push_back(line);
  return out;
}

// Runs the binary; the exit code and what it printed.
std::pair<int, std::string> RunBinary(const std::string& args) {
  // Standard error is folded into the same pipe, so a comparison of the whole output also catches
  // a stray warning. The arguments pass through a shell, and callers must quote paths and special
  // characters themselves.
  const std::string cmd = std::string(ARROWSONG_BINARY) + " " + args + " 2>&1";
  FILE* pipe = popen(cmd.c_str(), "r");
  std::string out;
  char buf[512];
  while (std::size_t n = fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
  const int status = pclose(pipe);
  // A run ended by a signal has no exit code and gives -1, which cannot be mistaken for a real
  // code from 0 to 255.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

TEST(SongsCommands, PathHonoursTheDataDirectoryWhereverItIsGiven) {
  TempFolder tmp;
  const std::string dir = tmp.path().string();
  EXPECT_EQ(RunBinary("songs path --data-dir '" + dir + "'"), std::make_pair(0, dir + "/songs\n"));
  EXPECT_EQ(RunBinary("--data-dir '" + dir + "' songs path"), std::make_pair(0, dir + "/songs\n"));
  EXPECT_FALSE(fs::exists(tmp.path() / "songs")) << "created on demand, not by looking";
}

TEST(SongsCommands, ListCheckAndRemove) {
  TempFolder tmp;
  const fs::path songs = PlayerSongsFolderIn(tmp.path());
  std::ostringstream out;
  // Having no songs is not a failure: the list says so and still returns 0.
  EXPECT_EQ(SongsListCommand(tmp.path(), out), 0);
  EXPECT_EQ(out.str(), "no songs in " + songs.string() + "\n");

  MakeSongFolder(songs / "Gravel Moon", "Gravel Moon", {"easy", "normal"});
  MakeSongFolder(songs / "Sour Bells", "Sour Bells", {"hard"});
  // Commands append to the stream, so it is emptied before each one. Otherwise the comparisons of
  // whole text would see the previous command's output too.
  out.str("");
  EXPECT_EQ(SongsCheckCommand(tmp.path(), out), 0);
  EXPECT_EQ(out.str(), "songs: ok (2 in " + songs.string() + ")\n");

  // This is well-formed JSON with an unusable note section, so the check has to look at the
  // chart's contents and not just parse the file.
  WriteText(songs / "Sour Bells" / "hard.json",
            "{\"song\": {\"song\": \"Sour Bells\", \"notes\": [[1]]}}");
  out.str("");
  EXPECT_EQ(SongsCheckCommand(tmp.path(), out), 1);
  const auto check = Lines(out.str());
  ASSERT_EQ(check.size(), 2u) << out.str();
  // Searching backwards from position 0 can match only at the start, so this is a prefix test. The
  // wording of the reason after the file name is left open.
  EXPECT_EQ(check[0].rfind("songs/Sour Bells/hard.json: ", 0), 0u) << check[0];
  EXPECT_EQ(check[1], "1 of 2 songs are broken");

  out.str("");
  EXPECT_EQ(SongsListCommand(tmp.path(), out), 0);
  const auto list = Lines(out.str());
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0], "Gravel Moon: \"Gravel Moon\": easy 4 notes, normal 4 notes");
  // A broken song stays in the list with its fault beside it, and listing still returns 0, where
  // checking the same folder returned 1.
  EXPECT_EQ(list[1].rfind("Sour Bells: \"Sour Bells\": hard; BROKEN: hard.json: ", 0), 0u)
      << list[1];

  out.str("");
  EXPECT_EQ(SongsRemoveCommand(tmp.path(), "Sour Bells", out), 0);
  EXPECT_EQ(out.str(), "removed \"Sour Bells\" (songs/Sour Bells)\n");
  EXPECT_FALSE(fs::exists(songs / "Sour Bells"));
  out.str("");
  // The last part of this path is the name of a real song, so a command that looked only at that
  // part would delete Gravel Moon.
  EXPECT_EQ(SongsRemoveCommand(tmp.path(), "../Gravel Moon", out), 1);
  EXPECT_TRUE(fs::exists(songs / "Gravel Moon")) << "only a listed song can be removed";
  EXPECT_EQ(ListPlayerSongs(songs).size(), 1u);
}

TEST(SongsCommands, ImportPrintsALinePerSourceAndGoesOnAfterAFailure) {
  TempFolder tmp;
  const fs::path src = tmp.path() / "src";
  fs::create_directories(src);
  for (const char* f : {"lantern_steps.sm", "saltmarsh_seven.osu", "copper_kite.ssc"})
    fs::copy_file(testing::SongFixtures() / f, src / f);
  testing::WriteTone(src / "music.wav", testing::kToneSeconds);
  testing::WriteTone(src / "kite.wav", testing::kToneSeconds);
  testing::WriteTone(src / "audio.wav", testing::kToneSeconds);
  // The source that fails is put in the middle: the third line then proves that the import went
  // on, and the exit code of 1 that one failure is enough to fail the whole command.
  const auto [code, text] = RunBinary("songs import --data-dir '" + tmp.path().string() + "' '" +
                                      (src / "lantern_steps.sm").string() + "' '" +
                                      (src / "saltmarsh_seven.osu").string() + "' '" +
                                      (src / "copper_kite.ssc").string() + "'");
  EXPECT_EQ(code, 1);
  const auto lines = Lines(text);
  ASSERT_EQ(lines.size(), 3u) << text;
  EXPECT_EQ(lines[0].rfind("\"Lantern Steps\" by Quiet Orchard imported to songs/Lantern Steps: "
                           "easy 2 notes, normal 9 notes, hard 8 notes",
                           0),
            0u)
      << lines[0];
  EXPECT_NE(lines[1].find("not imported: saltmarsh_seven.osu: a 7-key beatmap"), std::string::npos)
      << lines[1];
  EXPECT_EQ(lines[2].rfind("\"Copper Kite\" by Fennel Row imported", 0), 0u) << lines[2];
  EXPECT_EQ(ListPlayerSongs(PlayerSongsFolderIn(tmp.path())).size(), 2u);
}

// A title's escape sequence (here one that would colour the terminal) is printed escaped by every
// command; a romanised title names its song for `songs remove`.
TEST(SongsCommands, TitlesArePrintedWithControlsEscapedAndRemovedByTheirRomanisedName) {
  TempFolder tmp;
  const fs::path src = tmp.path() / "src";
  fs::create_directories(src);
  std::string sm = testing::ReadText(testing::SongFixtures() / "lantern_steps.sm");
  const std::string from = "#TITLE:Lantern Steps;";
  // If the fixture's title ever changes, the search finds nothing and replace throws, so the test
  // cannot pass with the plain title still in place.
  sm.replace(sm.find(from), from.size(),
             "#TITLE:\xe9\x9b\xaa\x1b[31mred\x07;\n#TITLETRANSLIT:Yukiji;");
  WriteText(src / "snow.sm", sm);
  testing::WriteTone(src / "music.wav", testing::kToneSeconds);
  // The doubled backslashes stand for the visible text the player should see, while the three-byte
  // UTF-8 character stays as it is. The folder name differs: each of the two control bytes becomes
  // an underscore.
  const std::string shown = "\xe9\x9b\xaa\\x1b[31mred\\x07";
  const std::string folder = "\xe9\x9b\xaa_[31mred_";

  std::ostringstream out;
  EXPECT_EQ(SongsImportCommand(tmp.path(), {(src / "snow.sm").string()}, {}, out), 0);
  EXPECT_EQ(out.str().rfind(
                "\"" + shown + "\" (Yukiji) by Quiet Orchard imported to songs/" + folder + ":", 0),
            0u)
      << out.str();
  out.str("");
  EXPECT_EQ(SongsListCommand(tmp.path(), out), 0);
  EXPECT_EQ(out.str().rfind(folder + ": \"" + shown + "\" (Yukiji) by Quiet Orchard: easy", 0), 0u)
      << out.str();
  out.str("");
  // The same source again, with default options: a title already in the folder is refused, not
  // overwritten.
  EXPECT_EQ(SongsImportCommand(tmp.path(), {(src / "snow.sm").string()}, {}, out), 1);
  EXPECT_NE(out.str().find("a song named \"" + shown + "\" is already"), std::string::npos)
      << out.str();
  // An unreadable chart's problem names the folder, escaped too.
  WriteText(PlayerSongsFolderIn(tmp.path()) / folder / "easy.json", "{");
  out.str("");
  EXPECT_EQ(SongsCheckCommand(tmp.path(), out), 1);
  EXPECT_EQ(out.str().rfind("songs/" + folder + "/easy.json: ", 0), 0u) << out.str();
  out.str("");
  // The song's easy chart is still broken at this point, which does not keep it from being
  // removed.
  EXPECT_EQ(SongsRemoveCommand(tmp.path(), "Yukiji", out), 0);
  EXPECT_EQ(out.str(), "removed \"" + shown + "\" (songs/" + folder + ")\n");

  // The sequence that would retitle the terminal, from an osu! title, through the binary.
  std::string osu = testing::ReadText(testing::SongFixtures() / "saltmarsh_gentle.osu");
  // 19 is the length of the text searched for, so exactly the old title and its key are replaced.
  osu.replace(osu.find("Title:Saltmarsh Run"), 19, "Title:Dune\x1b]2;owned\x07");
  WriteText(src / "dune.osu", osu);
  testing::WriteTone(src / "audio.wav", testing::kToneSeconds);
  const std::string data = "--data-dir '" + tmp.path().string() + "' ";
  // The order counts: the import creates the song that the list prints and the removal deletes.
  // The last argument is the folder name with its control bytes as underscores, and its semicolon
  // is escaped so that the shell does not end the command there.
  for (const std::string& args :
       {"songs import " + data + "'" + (src / "dune.osu").string() + "'", "songs list " + data,
        "songs remove " + data + "Dune_]2\\;owned_"}) {
    SCOPED_TRACE(args);
    const auto [code, text] = RunBinary(args);
    EXPECT_EQ(code, 0) << text;
    EXPECT_NE(text.find("Dune\\x1b]2;owned\\x07"), std::string::npos) << text;
    EXPECT_EQ(text.find('\x1b'), std::string::npos) << "raw";
  }

  // Two songs romanised alike: neither is taken on a guess.
  MakeSongFolder(PlayerSongsFolderIn(tmp.path()) / "Kaze A", "Kaze A", {"normal"});
  MakeSongFolder(PlayerSongsFolderIn(tmp.path()) / "Kaze B", "Kaze B", {"normal"});
  for (const char* f : {"Kaze A", "Kaze B"})
    WriteText(PlayerSongsFolderIn(tmp.path()) / f / "song.json",
              std::string("{\"title\": \"") + f + "\", \"titleTranslit\": \"Kaze\"}");
  out.str("");
  // Both earlier songs are gone by now, so the count of two below means that neither candidate was
  // touched.
  EXPECT_EQ(SongsRemoveCommand(tmp.path(), "Kaze", out), 1);
  EXPECT_NE(out.str().find("songs/Kaze A songs/Kaze B"), std::string::npos) << out.str();
  EXPECT_EQ(ListPlayerSongs(PlayerSongsFolderIn(tmp.path())).size(), 2u);
}

TEST(SongsCommands, ATitleOfABuiltInSongIsRefused) {
  TempFolder tmp;
  const auto names = BuiltInSongNames(fs::path(ARROWSONG_BINARY).parent_path() / "assets");
  // Stops the test before names[3] is read from a list that came back short or empty.
  ASSERT_EQ(names.size(), 18u);
  std::string sm = testing::ReadText(testing::SongFixtures() / "lantern_steps.sm");
  sm.replace(sm.find("Lantern Steps"), 13, names[3]);
  WriteText(tmp.path() / "x.sm", sm);
  testing::WriteTone(tmp.path() / "music.wav", testing::kToneSeconds);
  const auto [code, text] = RunBinary("songs import --data-dir '" + tmp.path().string() + "' '" +
                                      (tmp.path() / "x.sm").string() + "'");
  EXPECT_EQ(code, 1);
  EXPECT_NE(text.find("is a built-in song's"), std::string::npos) << text;
  EXPECT_FALSE(fs::exists(PlayerSongsFolderIn(tmp.path()) / names[3]));
}

// A beatmap beside a WAV of `minutes` of silence, which takes a while to check: written as a header
// and a file grown with zeros, so it costs no time to make.
fs::path LongBeatmap(const fs::path& dir, int minutes) {
  std::string osu = testing::ReadText(testing::SongFixtures() / "saltmarsh_gentle.osu");
  WriteText(dir / "saltmarsh.osu", osu);
  constexpr uint32_t kRate = 44100;
  // Two bytes a sample, one channel: 10 minutes come to 52,920,000 bytes. The size is held in 32
  // bits, as the header needs, and would wrap from 812 minutes on.
  const uint32_t data = kRate * 2 * 60 * static_cast<uint32_t>(minutes);
  std::string h = "RIFF";
  const auto u32 = [&](uint32_t v) {
    // WAV numbers go low byte first: 44100, or 0xAC44, is written as 44 AC 00 00.
    for (int i = 0; i < 4; ++i) h += static_cast<char>(v >> (8 * i));
  };
  const auto u16 = [&](uint32_t v) {
    for (int i = 0; i < 2; ++i) h += static_cast<char>(v >> (8 * i));
  };
  // The RIFF size leaves out its own first 8 bytes, so the 44-byte header counts as 36.
  u32(36 + data);
  h += "WAVEfmt ";
  u32(16);
  // Format 1 is plain PCM, followed by one channel, the sample rate, bytes per second, bytes per
  // sample frame and bits per sample. These must agree with the data size above.
  u16(1);
  u16(1);
  u32(kRate);
  u32(kRate * 2);
  u16(2);
  u16(16);
  h += "data";
  u32(data);
  WriteText(dir / "audio.wav", h);
  // The added length matches the size declared in the header, and zero is silence in 16-bit PCM.
  fs::resize_file(dir / "audio.wav", h.size() + data);
  return dir / "saltmarsh.osu";
}

// Lists the names that start with a dot, which is how the tests notice an import's working folder.
// Passing an error code makes a songs folder that does not exist give an empty list instead of an
// exception.
std::vector<std::string> HiddenFolders(const fs::path& songs) {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(songs, ec))
    if (e.path().filename().string()[0] == '.') out.push_back(e.path().filename().string());
  return out;
}

// SIGINT or SIGTERM in the middle of an import: the songs folder is left as it was, with no
// working folder, and the process exits as the signal would have it.
TEST(SongsCommands, ASignalEndsAnImportLeavingTheSongsFolderAsItWas) {
  for (const int sig : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(strsignal(sig));
    TempFolder tmp;
    const fs::path songs = PlayerSongsFolderIn(tmp.path());
    MakeSongFolder(songs / "Already Here", "Already Here", {"normal"});
    // Taken once the existing song is in place and before the import starts, so any trace the
    // import leaves shows up as a difference.
    const auto before = testing::Tree(songs);
    const fs::path source = LongBeatmap(tmp.path() / "src", 10);
    testing::GameProcess p({"songs", "import", "--data-dir", tmp.path().string(), source.string()},
                           tmp.path() / "out.txt");
    // Held still the moment its working folder appears, so the signal lands mid-import.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Polls without sleeping to catch the folder as early as possible. The deadline ends the loop
    // if it never appears, and the assertion after the stop tells the two outcomes apart.
    while (HiddenFolders(songs).empty() && std::chrono::steady_clock::now() < deadline) {}
    // SIGSTOP cannot be caught or ignored, so the import stands still while the two checks below
    // look at the folder.
    p.Signal(SIGSTOP);
    ASSERT_FALSE(HiddenFolders(songs).empty()) << "the import never started: " << p.Output();
    ASSERT_TRUE(ListPlayerSongs(songs).size() == 1u) << "the import was over before the signal";
    p.Signal(sig);
    // A stopped process acts on a caught signal only once it is continued. Sending the signal
    // first means it is already waiting when the import wakes.
    p.Signal(SIGCONT);
    // The shell's convention for a signal: 130 for SIGINT and 143 for SIGTERM.
    EXPECT_EQ(p.Wait(), 128 + sig) << p.Output();
    EXPECT_NE(p.Output().find("not imported: stopped; the songs folder is as it was"),
              std::string::npos)
        << p.Output();
    EXPECT_EQ(testing::Tree(songs), before);
  }
}

// Eight copies replacing one song at once: one copy of it stays, whole, and nothing else.
TEST(SongsCommands, ConcurrentReplacesLeaveOneSongAndNoWorkingFolder) {
  TempFolder tmp;
  const fs::path src = tmp.path() / "src";
  // The comma expression creates the folder while the arguments are being evaluated, so it exists
  // before the copy begins.
  fs::copy_file(testing::SongFixtures() / "saltmarsh_gentle.osu",
                (fs::create_directories(src), src / "gentle.osu"));
  testing::WriteTone(src / "audio.wav", testing::kToneSeconds);
  const fs::path songs = PlayerSongsFolderIn(tmp.path());
  // The first round races to create the song; the later two race to replace the one left by the
  // round before.
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::vector<std::unique_ptr<testing::GameProcess>> copies;
    for (int i = 0; i < 8; ++i)
      copies.push_back(std::make_unique<testing::GameProcess>(
          std::vector<std::string>{"songs", "import", "--replace", "--data-dir",
                                   tmp.path().string(), (src / "gentle.osu").string()},
          tmp.path() / ("out" + std::to_string(i) + ".txt")));
    // Waiting starts only after all eight are launched, which lets them overlap. Losing the race
    // is no error: each copy must still exit with 0.
    for (auto& c : copies) EXPECT_EQ(c->Wait(), 0) << c->Output();
    std::vector<PlayerSong> list = ListPlayerSongs(songs);
    ASSERT_EQ(list.size(), 1u);
    // No problems reported means the surviving song is complete, not a mixture of half-written
    // copies.
    EXPECT_TRUE(CheckPlayerSong(list[0]).empty());
    EXPECT_EQ(HiddenFolders(songs), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace arrowsong
