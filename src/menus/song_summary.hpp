#pragma once
// What a song card tells before a song is chosen: each chart's notes, the song's length and its
// tempo, read from the charts themselves.

#include <string>
#include <string_view>

#include "content/chart.hpp"

namespace arrowsong {

struct ChartSummary {
  int notes = 0;       // the player's notes
  double seconds = 0;  // to the end of the chart's last note (or hold)
  int bpm = 0;         // 0 when the chart does not say
};

ChartSummary SummarizeChart(const Song& song);
// Reads the chart text as the game does; throws JsonError for one that does not read.
ChartSummary SummarizeChart(std::string_view chartText);

// "2:05  ·  128 BPM" (the tempo left out when unknown; the length when there are no notes).
std::string LengthAndTempo(double seconds, int bpm);
// "312 notes" / "1 note".
std::string NotesLabel(int notes);

}  // namespace arrowsong
