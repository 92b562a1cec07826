// The song build's loudness meter against signals whose loudness is known: a full-scale 997 Hz
// sine on both channels reads 0 LUFS, so one at amplitude A reads 20 log10 A; the gates leave out
// silence and passages more than 10 LU under the rest; the true peak finds what lies between
// samples.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

const fs::path kSonggen = fs::path(ARROWSONG_BINARY).parent_path() / "tools" / "songgen";

std::string Shell(const std::string& cmd, int* status) {
  std::string out;
  FILE* pipe = popen((cmd + " 2>&1").c_str(), "r");
  if (!pipe) return out;
  char buf[4096];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  const int raw = pclose(pipe);
  *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return out;
}

struct Measure {
  double lufs = 0, truePeak = 0, samplePeak = 0;
};

TEST(Loudness, TheMeterReadsSignalsOfKnownLoudness) {
  struct Case {
    const char* what;
    std::string sox;  // writes $OUT
    double lufs, truePeak, samplePeak;
  };
  // sox's synth takes the phase in percent of a cycle: 12.5 is 45 degrees, so a quarter-rate
  // sine's samples all fall 3 dB under its crests.
  const Case cases[] = {
      {"a sine at -20 dBFS", "sox -n -r 48000 -c 2 $OUT synth 10 sine 997 vol 0.1", -20.0, -20.0,
       -20.0},
      {"a sine at -20 dBFS, then as long a silence (the absolute gate)",
       "sox -n -r 48000 -c 2 $OUT synth 10 sine 997 vol 0.1 pad 0 10", -20.0, -20.0, -20.0},
      {"a sine at -20 dBFS, then as long at -40 (the relative gate)",
       "sox -n -r 48000 -c 2 $A synth 10 sine 997 vol 0.1 && "
       "sox -n -r 48000 -c 2 $B synth 10 sine 997 vol 0.01 && sox $A $B $OUT",
       -20.0, -20.0, -20.0},
      {"a quarter-rate sine whose samples miss its crests",
       "sox -n -r 48000 -c 2 $OUT synth 10 sine 12000 0 12.5 vol 0.5", 999, -6.02, -9.03},
  };
  const fs::path dir = fs::temp_directory_path() / ("loudness_test_" + std::to_string(getpid()));
  fs::create_directories(dir);
  for (const Case& c : cases) {
    std::string cmd = c.sox;
    for (auto [key, file] : {std::pair{"$OUT", "out.wav"}, {"$A", "a.wav"}, {"$B", "b.wav"}})
      for (std::size_t at; (at = cmd.find(key)) != std::string::npos;)
        cmd.replace(at, std::string(key).size(),
                    std::string(key) == "$OUT" ? "-b 16 '" + (dir / file).string() + "'"
                                               : "'" + (dir / file).string() + "'");
    int status = -1;
    std::string made = Shell(cmd, &status);
    ASSERT_EQ(status, 0) << cmd << "\n" << made;
    std::string out = Shell(
        "'" + kSonggen.string() + "' --loudness '" + (dir / "out.wav").string() + "'", &status);
    ASSERT_EQ(status, 0) << out;
    Measure m;
    ASSERT_EQ(
        std::sscanf(out.c_str(), "%lf LUFS integrated, %lf dBFS true peak, %lf dBFS sample peak",
                    &m.lufs, &m.truePeak, &m.samplePeak),
        3)
        << out;
    if (c.lufs < 100) EXPECT_NEAR(m.lufs, c.lufs, 0.1) << c.what;
    EXPECT_NEAR(m.truePeak, c.truePeak, 0.1) << c.what;
    EXPECT_NEAR(m.samplePeak, c.samplePeak, 0.1) << c.what;
  }
  fs::remove_all(dir);
}

}  // namespace
