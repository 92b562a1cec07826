#pragma once
// The score of one song: its timeline, its chords and the sung line of both singers. Everything
// heard and everything charted is derived from this one structure, so a chart entry can only ever
// sit on a note that is actually sung.

#include <array>
#include <vector>

#include "recipe.hpp"

namespace songgen {

enum class Singer { Opponent = 0, Player = 1 };

// How fine a figure is: easy keeps the notes on the beat (and some eighths where a slow song needs
// them), normal adds the eighths, hard adds the sixteenths that find a free lane.
enum Detail : int { kOnBeat = 0, kEighth = 1, kSixteenth = 2 };

struct VocalNote {
  Singer singer = Singer::Opponent;
  int onsetMs = 0;  // the sound starts exactly here
  int sungMs = 0;   // voiced length, excluding the breath gap after it
  int midi = 60;
  Detail detail = kOnBeat;
  int vowel = 0;
  int bar = 0;     // the chart section holding the onset
  int phrase = 0;  // lanes follow the contour within a phrase
};

// The arrangement: the band plays each section differently, and the song's loudness follows.
enum class SectionKind { Intro, Verse, Chorus, Breakdown, Ending };
const char* SectionName(SectionKind kind);

struct Section {
  SectionKind kind;
  int firstBar;
  int bars;  // the ending also holds the ring-out after its last bar
};

struct Composition {
  int bpm = 120;
  int introBars = 2;
  int outroBars = 2;
  int totalBars = 0;
  int lengthMs = 0;                           // every track is exactly this long
  std::vector<int> barSinger;                 // per bar: -1 instrumental only, else the Singer
  std::vector<std::array<int, 3>> barChords;  // per bar: chord tones as semitones above the tonic
  int keyRoot = 57;
  std::vector<int> scale;         // semitone offsets of the seven degrees
  std::vector<VocalNote> notes;   // in time order, never overlapping
  std::vector<Section> sections;  // in order, covering every bar

  SectionKind KindOfBar(int bar) const;
  // The section's span in milliseconds; the ending runs to the end of the song.
  int SectionStartMs(const Section& s) const;
  int SectionEndMs(const Section& s) const;

  // Millisecond time of a sixteenth-note step counted from the song's start.
  int StepMs(long long step) const;
};

inline constexpr int kStepsPerBar = 16;
inline constexpr int kBarsPerPhrase = 2;
inline constexpr int kMinFirstNoteMs = 2600;
// Longer sung notes become hold notes.
inline constexpr int kMinHoldMs = 380;

Composition Compose(const SongRecipe& recipe);

}  // namespace songgen
