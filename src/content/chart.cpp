/*
 * Binds the chart records to their JSON property names, reads chart text into them within fixed
 * bounds, and reports what a chart that read still lacks. The schemas also register each record's
 * presence field, which lets validation tell an absent property from one holding its default
 * value. Reading therefore comes first, and validation works on the Root it returns.
 */
#include "content/chart.hpp"

namespace arrowsong {

void ChartSection::Describe(JsonSchema<ChartSection>& s) {
  s.Field("mustHitSection", &ChartSection::mustHitSection)
      .Field("typeOfSection", &ChartSection::typeOfSection)
      .Field("lengthInSteps", &ChartSection::lengthInSteps)
      .Field("sectionNotes", &ChartSection::sectionNotes, kNoteEntryMinLength)
      .Field("bpm", &ChartSection::bpm)
      .Field("changeBPM", &ChartSection::changeBPM)
      .Field("altAnim", &ChartSection::altAnim)
      .Presence(&ChartSection::present);
}

void Song::Describe(JsonSchema<Song>& s) {
  s.Field("player2", &Song::player2)
      .Field("player1", &Song::player1)
      .Field("speed", &Song::speed)
      .Field("needsVoices", &Song::needsVoices)
      .Field("sectionLengths", &Song::sectionLengths)
      .Field("song", &Song::song)
      .Field("notes", &Song::notes)
      .Field("bpm", &Song::bpm)
      .Field("sections", &Song::sections)
      .Field("validScore", &Song::validScore)
      .Presence(&Song::present);
}

void Root::Describe(JsonSchema<Root>& s) { s.Field("song", &Root::song).Presence(&Root::present); }

namespace {

std::string Megabytes(std::size_t bytes) {
  // Rounds to the nearest tenth of 1048576 bytes by adding half a unit before the shift. 16777217
  // bytes gives 160 tenths, "16.0 MB", so the exact count printed after it is what shows a chart
  // just over the bound.
  const std::size_t tenths = (bytes * 10 + (1 << 19)) >> 20;
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " MB (" +
         std::to_string(bytes) + " bytes)";
}

}  // namespace

Root ReadChart(std::string_view text) {
  // Checked before parsing, so oversized text costs no parsing work; exactly kMaxChartBytes
  // passes.
  if (text.size() > kMaxChartBytes)
    throw ChartTooLarge("(root)", "the chart is " + Megabytes(text.size()) +
                                      "; a chart may be at most " + Megabytes(kMaxChartBytes));
  Root root = ReadJson<Root>(text);
  std::size_t entries = 0;
  // The bound covers all sections together, so the sum can only be taken once the text is parsed.
  for (const ChartSection& section : root.song.notes) entries += section.sectionNotes.size();
  if (entries > kMaxChartEntries)
    throw ChartTooLarge("song.notes", "the chart has " + std::to_string(entries) +
                                          " note entries; a chart may have at most " +
                                          std::to_string(kMaxChartEntries));
  return root;
}

std::vector<ChartProblem> ValidateChart(const Root& root) {
  std::vector<ChartProblem> problems;
  if (!root.present.Has("song")) {
    problems.push_back({"song", "missing (the song object)"});
    // Without the song object, every later check would only repeat this problem.
    return problems;
  }
  const Song& song = root.song;
  // A missing title doesn't stop the checks, so section problems are reported along with it.
  if (!song.present.Has("song")) problems.push_back({"song.song", "missing (the song's title)"});
  if (!song.present.Has("notes")) {
    problems.push_back({"song.notes", "missing (the sections)"});
    return problems;
  }
  for (std::size_t i = 0; i < song.notes.size(); ++i) {
    if (!song.notes[i].present.Has("sectionNotes")) {
      problems.push_back({"song.notes[" + std::to_string(i) + "].sectionNotes",
                          "missing (the section's note entries)"});
    }
  }
  return problems;
}

}  // namespace arrowsong
