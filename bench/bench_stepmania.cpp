// Reading StepMania charts: a generated .sm just under the 8 MB source limit, dense 16th-note
// rows with a stop every measure and a tempo change every eight, read into notes. Timing must
// cost the rows plus the timing entries, not their product: the whole file in well under 2 s.

#include <benchmark/benchmark.h>

#include <string>

#include "content/import_song.hpp"

namespace {

std::string GeneratedSm(std::size_t targetBytes, std::size_t& measures) {
  // Each measure costs about 16 rows of 5 bytes, a stop of about 16 bytes and a share of a tempo.
  measures = targetBytes / (16 * 5 + 2 + 16 + 3);
  std::string stops, bpms = "0=150";
  for (std::size_t m = 0; m < measures; ++m) {
    if (m) stops += ',';
    stops += std::to_string(m * 4 + 2) + ".000=0.010";
    if (m % 8 == 7)
      bpms += "," + std::to_string(m * 4 + 4) + ".000=" + (m % 16 == 7 ? "180" : "150");
  }
  std::string text =
      "#TITLE:Ember Causeway;\n#ARTIST:Lowland Kestrel;\n#MUSIC:causeway.ogg;\n"
      "#OFFSET:-0.050;\n#BPMS:" +
      bpms + ";\n#STOPS:" + stops +
      ";\n#NOTES:\n     dance-single:\n     :\n     Hard:\n     9:\n     0,0,0,0,0:\n";
  static const char* const rows[] = {"1000", "0100", "0010", "0001",
                                     "2000", "0000", "3000", "0110"};
  for (std::size_t m = 0; m < measures; ++m) {
    for (int r = 0; r < 16; ++r) {
      text += rows[(m + static_cast<std::size_t>(r)) % 8];
      text += '\n';
    }
    text += m + 1 < measures ? ",\n" : ";\n";
  }
  return text;
}

void BM_ReadStepManiaNearTheSizeLimit(benchmark::State& state) {
  std::size_t measures = 0;
  const std::string text = GeneratedSm(arrowsong::kMaxSourceBytes - 4096, measures);
  if (text.size() > arrowsong::kMaxSourceBytes)
    state.SkipWithError("the generated file is over the limit");
  std::size_t notes = 0;
  for (auto _ : state) {
    const arrowsong::ImportedSong song = arrowsong::ReadStepManiaText(text, "causeway.sm", false);
    notes = song.charts.at(0).notes.size();
    benchmark::DoNotOptimize(notes);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.counters["MB"] = static_cast<double>(text.size()) / (1 << 20);
  state.counters["stops"] = static_cast<double>(measures);
  state.counters["notes"] = static_cast<double>(notes);
}
BENCHMARK(BM_ReadStepManiaNearTheSizeLimit)->Unit(benchmark::kMillisecond);

// The worst shape for charts times entries: a song of 200k stops within its first 5000 beats and
// then .ssc charts that each give their own tempo (so none shares the song's timing) and each
// reach past the stops before a broken row; one good chart last.
std::string ManyChartsOverManyStops(std::size_t targetBytes, std::size_t& charts) {
  std::string text = "#TITLE:Ember Causeway;\n#MUSIC:causeway.ogg;\n#BPMS:0=150;\n#STOPS:";
  for (int i = 0; i < 200000; ++i)
    text += (i ? "," : "") + std::to_string(i / 40) + "." + std::to_string(i % 40 * 25) + "=0.001";
  text += ";\n";
  std::string broken =
      "#NOTEDATA:;\n#STEPSTYPE:dance-single;\n#DIFFICULTY:Hard;\n#BPMS:0=150;\n"
      "#NOTES:\n";
  for (int m = 0; m < 1300; ++m) broken += "0000\n,\n";
  broken += "10001\n;\n";
  charts = 0;
  while (text.size() + broken.size() < targetBytes - 200) {
    text += broken;
    ++charts;
  }
  text += "#NOTEDATA:;\n#STEPSTYPE:dance-single;\n#DIFFICULTY:Hard;\n#NOTES:\n1000\n;\n";
  return text;
}

void BM_ReadSscOfManyBrokenChartsOverManyStops(benchmark::State& state) {
  std::size_t charts = 0;
  const std::string text = ManyChartsOverManyStops(arrowsong::kMaxSourceBytes - 4096, charts);
  for (auto _ : state) {
    try {
      const arrowsong::ImportedSong song = arrowsong::ReadStepManiaText(text, "causeway.ssc", true);
      benchmark::DoNotOptimize(song.charts.size());
    } catch (const arrowsong::ImportError&) {
      // Refused: past a few broken charts the good one is never reached. The time is the point.
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.counters["MB"] = static_cast<double>(text.size()) / (1 << 20);
  state.counters["charts"] = static_cast<double>(charts + 1);
}
BENCHMARK(BM_ReadSscOfManyBrokenChartsOverManyStops)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
