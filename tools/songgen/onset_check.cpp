/*
 * Tests whether chart entries fall on the start of a sung note. For each song folder the vocal
 * track is decoded once and reduced to a loudness envelope, which all charts of that folder share.
 * Each entry's time is then searched for a sudden rise in level. Problems are written to the
 * report and counted, and the total is returned, so 0 means that everything passed; a track that
 * cannot be decoded throws instead.
 */
#include "onset_check.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <vector>

#include "ogg_codec.hpp"

namespace songgen {
namespace fs = std::filesystem;
namespace {

constexpr double kSilenceFloor = 0.01;  // RMS below about -40 dB counts as quiet
// A factor of 4 in RMS is about 12 dB.
constexpr double kRiseRatio = 4.0;      // a note starts where the level jumps at least this much
constexpr int kFaultsShownPerChart = 5;

// RMS in one-millisecond frames.
std::vector<double> Envelope(const DecodedAudio& audio) {
  const std::size_t frame = static_cast<std::size_t>(audio.sampleRate / 1000);
  // At 48000 Hz a frame holds 48 samples; a remainder shorter than one frame is left out.
  std::vector<double> env(audio.mono.size() / frame, 0.0);
  for (std::size_t f = 0; f < env.size(); ++f) {
    double sum = 0;
    for (std::size_t i = f * frame; i < (f + 1) * frame; ++i)
      sum += static_cast<double>(audio.mono[i]) * audio.mono[i];
    env[f] = std::sqrt(sum / static_cast<double>(frame));
  }
  return env;
}

// Averages the frames from `from` up to but not including `to`, cut to the envelope. A range with
// nothing left gives 0, so a note at the very start of the track is compared with silence.
double Mean(const std::vector<double>& env, long from, long to) {
  from = std::max(from, 0L);
  to = std::min(to, static_cast<long>(env.size()));
  if (to <= from) return 0.0;
  double sum = 0;
  for (long i = from; i < to; ++i) sum += env[static_cast<std::size_t>(i)];
  return sum / static_cast<double>(to - from);
}

bool SoundStartsNear(const std::vector<double>& env, double timeMs) {
  long centre = std::lround(timeMs);
  long tol = static_cast<long>(kOnsetToleranceMs);
  // Tries every frame within the tolerance and accepts the first rise. The five frames from f on
  // are compared with ten earlier ones, leaving a gap of two so that the edge of the note does not
  // raise the level before it. With 0.02 before, the level after must pass 0.08; with 0.001
  // before, the floor of 0.01 decides.
  for (long f = centre - tol; f <= centre + tol; ++f) {
    double after = Mean(env, f, f + 5);
    double before = Mean(env, f - 12, f - 2);
    if (after > kSilenceFloor && after > kRiseRatio * before) return true;
  }
  return false;
}

int CheckChart(const fs::path& chart, const std::vector<double>& env, double lengthMs,
               std::ostream& report, int& entriesSeen) {
  std::ifstream in(chart);
  // The last argument turns exceptions off, so bad JSON or an unreadable file gives a discarded
  // value and is reported as one fault.
  nlohmann::json doc = nlohmann::json::parse(in, nullptr, false);
  if (doc.is_discarded() || !doc.contains("song") || !doc["song"].contains("notes")) {
    report << chart.string() << ": not a chart\n";
    return 1;
  }
  int faults = 0;
  auto fault = [&](const std::string& text) {
    // Every fault is counted but only the first five are printed; eight faults give five lines and
    // then "3 more faults".
    if (faults++ < kFaultsShownPerChart) report << chart.string() << ": " << text << "\n";
  };
  for (const auto& section : doc["song"]["notes"]) {
    for (const auto& entry : section.at("sectionNotes")) {
      ++entriesSeen;
      double t = entry.at(0).get<double>(), hold = entry.at(2).get<double>();
      // Read as a double so that a lane such as 1.5 is reported and not cut down to 1.
      double lane = entry.at(1).get<double>();
      std::ostringstream at;
      at << "entry at " << t << " ms";
      if (lane != 0 && lane != 1 && lane != 2 && lane != 3)
        fault(at.str() + " has lane " + std::to_string(lane));
      // A negative hold counts as 0. In a song of 60000 ms, an entry at 59900 with a hold of 200
      // ends at 60100 and is a fault. Such an entry is not searched for a sound as well.
      if (t < 0 || t + std::max(hold, 0.0) > lengthMs)
        fault(at.str() + " lies outside the song's " + std::to_string(lengthMs) + " ms");
      else if (!SoundStartsNear(env, t))
        fault(at.str() + ": no sung note starts within 10 ms");
    }
  }
  if (faults > kFaultsShownPerChart)
    report << chart.string() << ": " << faults - kFaultsShownPerChart << " more faults\n";
  return faults;
}

}  // namespace

int CheckOnsets(const std::string& assetDir, std::ostream& report) {
  fs::path songs = fs::path(assetDir) / "Songs";
  if (!fs::is_directory(songs)) {
    report << songs.string() << ": no such folder\n";
    return 1;
  }
  std::vector<fs::path> dirs;
  for (const auto& e : fs::directory_iterator(songs))
    if (e.is_directory()) dirs.push_back(e.path());
  // Directory order is unspecified, so sorting keeps the report the same from run to run.
  std::sort(dirs.begin(), dirs.end());
  int faults = 0, charts = 0, entries = 0;
  for (const fs::path& dir : dirs) {
    fs::path voices = dir / "Voices.ogg";
    if (!fs::exists(voices)) {
      report << voices.string() << ": missing\n";
      ++faults;
      continue;
    }
    DecodedAudio audio = DecodeOggFile(voices.string());
    std::vector<double> env = Envelope(audio);
    double lengthMs = 1000.0 * static_cast<double>(audio.mono.size()) / audio.sampleRate;
    std::vector<fs::path> charts_here;
    for (const auto& e : fs::directory_iterator(dir))
      if (e.path().extension() == ".json") charts_here.push_back(e.path());
    std::sort(charts_here.begin(), charts_here.end());
    // Counted as a fault, since a folder without charts would otherwise pass with nothing checked.
    if (charts_here.empty()) {
      report << dir.string() << ": no charts\n";
      ++faults;
    }
    for (const fs::path& chart : charts_here) {
      faults += CheckChart(chart, env, lengthMs, report, entries);
      ++charts;
    }
  }
  report << "checked " << entries << " entries in " << charts << " charts of " << dirs.size()
         << " songs: " << faults << " faults\n";
  return faults;
}

}  // namespace songgen
