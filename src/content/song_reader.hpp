#pragma once
// The chart reader of the gameplay scene, and the checked views of a chart that playing it needs.

#include <memory>
#include <string>
#include <vector>

#include "content/chart.hpp"
#include "platform/core/object.hpp"
#include "platform/data/resources.hpp"

namespace arrowsong {

class SongReader : public Component {
 public:
  std::shared_ptr<const TextAsset> jsonFile;
  std::shared_ptr<const Song> actualSong;

  // Replaces actualSong with the chart read from jsonFile. Reader errors pass to the caller.
  void LoadSong();
};

// A chart that reads but cannot be played (no title, no sections, a section without entries)
// throws ChartNotPlayable naming what is missing.
class ChartNotPlayable : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

const std::string& ChartTitle(const Song& song);
const std::vector<ChartSection>& ChartSections(const Song& song);
bool IsPlayerSection(const ChartSection& section);
// Rows of numbers that read like vectors of floats (size, at, [], iteration), stored flat.
const JsonNumberRows& SectionEntries(const ChartSection& section);
// Throws ChartNotPlayable unless every part the game plays is present.
void RequirePlayable(const Song& song);

}  // namespace arrowsong
