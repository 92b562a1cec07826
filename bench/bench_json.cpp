// Reading charts: a generated chart of about 1 MB, read into records, only checked, and parsed by
// the JSON library alone (the floor: reading should cost at most about 1.5 times that).

#include <benchmark/benchmark.h>

#include <simdjson.h>

#include <string>

#include "content/chart.hpp"
#include "platform/data/json_reader.hpp"

namespace {

// Sections of 16 entries with fractional times and some holds, the shape of a long, dense song.
std::string GeneratedChart(std::size_t targetBytes) {
  std::string text =
      R"({"song": {"player2": "dad", "player1": "bf", "speed": 2.1, "needsVoices": true,)"
      R"( "sectionLengths": [], "song": "Bench", "bpm": 180, "sections": 0, "validScore": true,)"
      R"( "notes": [)";
  int section = 0;
  double time = 0.0;
  while (text.size() < targetBytes) {
    if (section > 0) text += ',';
    text += R"({"mustHitSection": )";
    text += section % 2 ? "true" : "false";
    text +=
        R"(, "typeOfSection": 0, "lengthInSteps": 16, "bpm": null, "altAnim": false, "sectionNotes": [)";
    for (int i = 0; i < 16; ++i) {
      if (i > 0) text += ',';
      time += 83.333;
      text += '[' + std::to_string(time) + ", " + std::to_string((section + i) % 4) + ", " +
              (i % 5 == 0 ? "250.5" : "0") + ']';
    }
    text += "]}";
    ++section;
  }
  text += "]}}";
  return text;
}

const std::string& Chart() {
  static const std::string chart = GeneratedChart(1 << 20);
  return chart;
}

void BM_ReadChart(benchmark::State& state) {
  const std::string& text = Chart();
  for (auto _ : state) {
    arrowsong::Root root = arrowsong::ReadChart(text);
    benchmark::DoNotOptimize(root.song.notes.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadChart)->Unit(benchmark::kMillisecond);

void BM_CheckJson(benchmark::State& state) {
  const std::string& text = Chart();
  for (auto _ : state) arrowsong::CheckJson(text);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_CheckJson)->Unit(benchmark::kMillisecond);

// The library's own parse into its document, with the padded copy made once outside the loop.
void BM_RawSimdjsonParse(benchmark::State& state) {
  const simdjson::padded_string padded(Chart());
  simdjson::dom::parser parser;
  for (auto _ : state) {
    simdjson::dom::element root;
    if (parser.parse(padded).get(root) != simdjson::SUCCESS) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(root);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * padded.size()));
}
BENCHMARK(BM_RawSimdjsonParse)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
