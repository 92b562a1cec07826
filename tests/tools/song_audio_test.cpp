// The built-in music as the player hears it: both tracks of every song through the game's own
// mixer at full volume, and the song build's audio check failing on songs that break its rules.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/media/audio_clip.hpp"
#include "platform/media/mixer.hpp"

namespace fs = std::filesystem;

namespace arrowsong {
namespace {

const fs::path kBuildDir = fs::path(ARROWSONG_BINARY).parent_path();
const fs::path kSonggen = kBuildDir / "tools" / "songgen";
const fs::path kAssets = kBuildDir / "assets";
const fs::path kCatalogue =
    fs::path(ARROWSONG_SOURCE_DIR) / "tools" / "songgen" / "catalogue.recipe";

std::string Quote(const fs::path& p) { return "'" + p.string() + "'"; }

struct ToolRun {
  int status = -1;
  std::string output;
};

ToolRun Shell(const std::string& cmd) {
  ToolRun run;
  FILE* pipe = popen((cmd + " 2>&1").c_str(), "r");
  if (!pipe) return run;
  char buf[4096];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) run.output.append(buf, n);
  int raw = pclose(pipe);
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return run;
}

std::vector<fs::path> SongDirs() {
  std::vector<fs::path> dirs;
  for (const auto& e : fs::directory_iterator(kAssets / "Songs"))
    if (e.is_directory()) dirs.push_back(e.path());
  std::sort(dirs.begin(), dirs.end());
  return dirs;
}

// Every song's band and singers summed by the mixer stay under -1 dBFS, so its limiter never has
// to act on the built-in music: what plays is exactly the sum of the two tracks.
TEST(SongAudio, EverySongSummedByTheMixerPeaksUnderMinusOneDbfs) {
  const std::vector<fs::path> dirs = SongDirs();
  ASSERT_EQ(dirs.size(), 18u);
  for (const fs::path& dir : dirs) {
    auto inst = AudioClip::LoadFile(dir / "Inst.ogg");
    auto voices = AudioClip::LoadFile(dir / "Voices.ogg");
    ASSERT_EQ(inst->sampleRate, Mixer::kDefaultRate) << dir;
    ASSERT_EQ(voices->sampleRate, Mixer::kDefaultRate) << dir;
    Mixer m;
    m.Play(inst, 1.0f, false);
    m.Play(voices, 1.0f, false);
    const int64_t frames = std::max(inst->frames(), voices->frames());
    // The songs are kept encoded; the whole decode is what the mixer must reproduce.
    const std::vector<float> instSamples = inst->ReadFrames(0, inst->frames());
    const std::vector<float> voicesSamples = voices->ReadFrames(0, voices->frames());
    constexpr int kBlock = 4096;
    std::vector<float> out(2 * kBlock);
    float peak = 0.0f, limited = 0.0f;
    for (int64_t at = 0; at < frames; at += kBlock) {
      m.Render(out.data(), kBlock);
      for (int i = 0; i < kBlock && at + i < frames; ++i) {
        const int64_t f = at + i;
        for (int ch = 0; ch < 2; ++ch) {
          float sum = 0.0f;
          if (f < inst->frames()) sum += instSamples[f * inst->channels + ch % inst->channels];
          if (f < voices->frames())
            sum += voicesSamples[f * voices->channels + ch % voices->channels];
          peak = std::max(peak, std::abs(sum));
          limited = std::max(limited, std::abs(out[2 * i + ch] - sum));
        }
      }
    }
    EXPECT_LE(20.0 * std::log10(peak), -1.0) << dir.filename();
    EXPECT_GT(20.0 * std::log10(peak), -6.0) << dir.filename() << " is needlessly quiet";
    EXPECT_EQ(limited, 0.0f) << dir.filename() << ": the limiter acted on a built-in song";
  }
}

// A copy of the built catalogue (links to its files) in which a test can replace a track.
class SongTree {
 public:
  SongTree() {
    root_ = fs::temp_directory_path() /
            ("song_audio_test_" + std::to_string(::getpid()) + "_" + std::to_string(counter_++));
    fs::remove_all(root_);
    for (const fs::path& dir : SongDirs()) {
      fs::create_directories(root_ / "Songs" / dir.filename());
      for (const auto& e : fs::directory_iterator(dir))
        fs::create_symlink(e.path(), root_ / "Songs" / dir.filename() / e.path().filename());
    }
    fs::create_directories(root_ / "Sounds");
    for (const auto& e : fs::directory_iterator(kAssets / "Sounds"))
      fs::create_symlink(e.path(), root_ / "Sounds" / e.path().filename());
  }
  ~SongTree() { fs::remove_all(root_); }
  fs::path Track(const std::string& song, const std::string& track) const {
    return root_ / "Songs" / song / (track + ".ogg");
  }
  void Replace(const std::string& song, const std::string& track, const fs::path& with) const {
    ReplaceFile(Track(song, track), with);
  }
  // A file by its path under the tree ("Sounds/Hit.wav").
  void ReplaceFile(const fs::path& file, const fs::path& with) const {
    fs::remove(root_ / file);
    fs::copy_file(with, root_ / file);
  }
  ToolRun Check() const {
    return Shell(Quote(kSonggen) + " --catalogue " + Quote(kCatalogue) + " --check-audio " +
                 Quote(root_) + " --jobs 4");
  }

 private:
  static inline int counter_ = 0;
  fs::path root_;
};

TEST(SongAudio, TheBuiltCatalogueMeetsTheAudioRules) {
  SongTree tree;
  ToolRun run = tree.Check();
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("checked the audio of 18 songs: 0 faults"), std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("charts of 18 songs: 0 faults"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("checked 9 game sounds: 0 faults"), std::string::npos) << run.output;
}

// The check is only worth its place in the build if it fails on music that breaks a rule.
TEST(SongAudio, TheCheckFailsSongsThatBreakARule) {
  struct Case {
    const char* what;
    std::string file;    // under the asset folder
    std::string source;  // a built file, or a sox command writing $OUT
    const char* expected;
  };
  const std::string inst = Quote(kAssets / "Songs/KettleStorm/Inst.ogg");
  const Case cases[] = {
      {"the band doubled in place of the singers", "Songs/NightFerry/Voices.ogg",
       (kAssets / "Songs/NightFerry/Inst.ogg").string(), "Night Ferry: the summed tracks peak at"},
      {"a week-0 band under a week-1 song", "Songs/MothSignal/Inst.ogg",
       (kAssets / "Songs/Lanternfly/Inst.ogg").string(),
       "Lanternfly (week 0) and Moth Signal (week 1): band spectra correlate at"},
      {"steady noise with no sections", "Songs/GlassOrchard/Inst.ogg",
       "sox -n -r 48000 -c 2 $OUT synth 84 pinknoise vol 0.2",
       "Glass Orchard: the band's sections span only"},
      {"a dull hum", "Songs/TinParade/Inst.ogg",
       "sox -n -r 48000 -c 2 $OUT synth 68 sine 90 vol 0.3", "Tin Parade: 2-6 kHz holds"},
      {"a band 10 dB down", "Songs/KettleStorm/Inst.ogg", "sox " + inst + " $OUT vol 0.316",
       "Kettle Storm: the summed tracks measure -1"},
      {"a band 6 dB up, past full scale", "Songs/KettleStorm/Inst.ogg",
       "sox " + inst + " $OUT vol 2 norm -0.1", "Kettle Storm: the summed tracks reach"},
      {"the menus' theme 3 dB down", "Sounds/MenuTheme.ogg",
       "sox " + Quote(kAssets / "Sounds/MenuTheme.ogg") + " $OUT vol 0.7",
       "Sounds/MenuTheme.ogg measure -19"},
      {"a hit that starts 10 ms late", "Sounds/Hit.wav",
       "sox " + Quote(kAssets / "Sounds/Hit.wav") + " -b 16 $OUT pad 0.01 trim 0 0.25",
       "Sounds/Hit.wav: sounds 10."},
  };
  for (const Case& c : cases) {
    SongTree tree;
    fs::path source = c.source;
    if (c.source.rfind("sox ", 0) == 0) {
      source = fs::temp_directory_path() / ("song_audio_made_" + std::to_string(::getpid()) +
                                            fs::path(c.file).extension().string());
      std::string cmd = c.source;
      cmd.replace(cmd.find("$OUT"), 4, Quote(source));
      ToolRun made = Shell(cmd);
      ASSERT_EQ(made.status, 0) << cmd << "\n" << made.output;
    }
    tree.ReplaceFile(c.file, source);
    ToolRun run = tree.Check();
    EXPECT_EQ(run.status, 1) << c.what << "\n" << run.output;
    EXPECT_NE(run.output.find(c.expected), std::string::npos) << c.what << "\n" << run.output;
    if (c.source.rfind("sox ", 0) == 0) fs::remove(source);
  }
}

// Each week's band keeps its palette, but the same singers loud over two weeks make their songs
// alike as heard: the whole mix fails while the bands alone still pass.
TEST(SongAudio, TheCheckFailsWeeksThatSoundAlikeOnlyWithTheSingers) {
  SongTree tree;
  const fs::path made = fs::temp_directory_path() / ("song_audio_" + std::to_string(::getpid()));
  fs::create_directories(made);
  for (const char* song : {"Lanternfly", "MothSignal"}) {
    // Quieter by 20 dB: the band's spectrum keeps its shape, the singers now carry the mix.
    const fs::path quiet = made / (std::string(song) + ".ogg");
    std::string cmd =
        "sox " + Quote(kAssets / "Songs" / song / "Inst.ogg") + " " + Quote(quiet) + " vol 0.1";
    ToolRun sox = Shell(cmd);
    ASSERT_EQ(sox.status, 0) << cmd << "\n" << sox.output;
    tree.Replace(song, "Inst", quiet);
  }
  tree.Replace("MothSignal", "Voices", kAssets / "Songs/Lanternfly/Voices.ogg");
  ToolRun run = tree.Check();
  fs::remove_all(made);
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_NE(run.output.find("Lanternfly (week 0) and Moth Signal (week 1): whole-mix spectra "
                            "correlate at"),
            std::string::npos)
      << run.output;
  EXPECT_EQ(run.output.find("band spectra correlate"), std::string::npos) << run.output;
}

}  // namespace
}  // namespace arrowsong
