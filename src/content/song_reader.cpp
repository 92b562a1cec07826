/*
 * Turns the chosen chart text into a shared, read-only Song and guards access to the parts play
 * needs. Each checked view tests the presence record first and throws ChartNotPlayable, so an
 * absent field is not mistaken for an empty one. The views return references into the Song, which
 * must outlive them.
 */
#include "content/song_reader.hpp"

namespace arrowsong {

void SongReader::LoadSong() {
  if (!jsonFile) throw std::logic_error("no chart was chosen to read");
  Root root = ReadChart(jsonFile->text);
  if (!root.present.Has("song"))
    throw ChartNotPlayable(jsonFile->name + ": the chart has no song object");
  // Assigned only once reading and the check succeed, so a throw leaves the previous song in
  // place.
  actualSong = std::make_shared<const Song>(std::move(root.song));
}

const std::string& ChartTitle(const Song& song) {
  if (!song.present.Has("song")) throw ChartNotPlayable("the chart has no title (\"song\")");
  return song.song;
}

const std::vector<ChartSection>& ChartSections(const Song& song) {
  if (!song.present.Has("notes")) throw ChartNotPlayable("the chart has no sections (\"notes\")");
  return song.notes;
}

bool IsPlayerSection(const ChartSection& section) { return section.mustHitSection; }

const JsonNumberRows& SectionEntries(const ChartSection& section) {
  if (!section.present.Has("sectionNotes"))
    throw ChartNotPlayable("a section has no \"sectionNotes\"");
  return section.sectionNotes;
}

// An empty section list passes, as only presence is tested.
void RequirePlayable(const Song& song) {
  ChartTitle(song);
  const auto& sections = ChartSections(song);
  for (size_t i = 0; i < sections.size(); ++i)
    if (!sections[i].present.Has("sectionNotes"))
      throw ChartNotPlayable("notes[" + std::to_string(i) + "] has no \"sectionNotes\"");
}

}  // namespace arrowsong
