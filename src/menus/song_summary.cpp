/*
 * Boils a chart down to note count, length and tempo, and words those figures for display.
 */
#include "menus/song_summary.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "content/player_songs.hpp"

namespace arrowsong {

ChartSummary SummarizeChart(const Song& song) {
  ChartSummary s;
  s.notes = CountPlayerNotes(song);
  // The fraction is dropped, and a negative tempo becomes 0, which LengthAndTempo leaves out.
  s.bpm = std::max(0, static_cast<int>(song.bpm));
  double endMs = 0;
  // Takes the latest end over all sections, so their order does not matter: a note at 2000 ms held
  // for 500 gives 2.5 seconds.
  for (const ChartSection& section : song.notes)
    for (const auto& e : section.sectionNotes)
      if (e.size() >= kNoteEntryMinLength)
        endMs = std::max(endMs, static_cast<double>(e[kNoteEntryTime]) +
                                    std::max(0.0, static_cast<double>(e[kNoteEntryHold])));
  s.seconds = endMs / 1000;
  return s;
}

ChartSummary SummarizeChart(std::string_view chartText) {
  return SummarizeChart(ReadChart(chartText).song);
}

std::string LengthAndTempo(double seconds, int bpm) {
  // Rounded before the split, so 59.6 seconds reads 1:00, not 0:60.
  const long whole = std::lround(std::max(0.0, seconds));
  char text[64];
  if (bpm > 0)
    std::snprintf(text, sizeof text, "%ld:%02ld  \u00b7  %d BPM", whole / 60, whole % 60, bpm);
  else
    std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
  return text;
}

std::string NotesLabel(int notes) {
  return std::to_string(notes) + (notes == 1 ? " note" : " notes");
}

}  // namespace arrowsong
