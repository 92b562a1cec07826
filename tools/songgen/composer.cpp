/*
 * Composes a whole song as data from a recipe: bars, chords, sections and sung notes, but no
 * audio. Compose fixes the length first, then the sections and each bar's chord and singer, and
 * only then writes the phrases, because the pitch walk reads the chords and scale. Each phrase
 * gets a rhythm, then scale degrees, then notes with times and MIDI pitches. One Rng seeded from
 * the recipe feeds every choice, so adding, removing or reordering a draw changes everything
 * composed after it.
 */
#include "composer.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "rng.hpp"

namespace songgen {
namespace {

constexpr int kMajor[7] = {0, 2, 4, 5, 7, 9, 11};
constexpr int kMinor[7] = {0, 2, 3, 5, 7, 8, 10};
// Four-bar progressions as scale degrees, looped through the song.
constexpr int kMajorProgressions[][4] = {{0, 4, 5, 3}, {0, 5, 3, 4}, {5, 3, 0, 4}, {0, 3, 4, 4}};
constexpr int kMinorProgressions[][4] = {{0, 5, 2, 6}, {0, 3, 4, 0}, {0, 6, 5, 4}, {0, 3, 6, 2}};
constexpr int kOutroSilenceMs = 1800;  // lets the last chord ring out
constexpr int kPlayerOctave = 12;
// The range is in scale degrees above the key root, not semitones. In major, -2 is 3 semitones
// below the root and 9 is 16 above it; the player sings a further 12 up.
constexpr int kLowestDegree = -2;
constexpr int kHighestDegree = 9;

struct RhythmNote {
  int step;  // within the phrase
  int dur;
};

// The chart writer thins notes by this level: step 4 is a beat, step 6 an eighth, step 7 a
// sixteenth.
Detail DetailOf(int step) {
  if (step % 4 == 0) return kOnBeat;
  if (step % 2 == 0) return kEighth;
  return kSixteenth;
}

// One beat's rhythm cells; `fast` cells carry sixteenths.
const std::vector<std::vector<RhythmNote>> kPlainCells = {
    {{0, 4}}, {{0, 2}, {2, 2}}, {{0, 3}, {3, 1}}, {{0, 2}, {2, 2}}};
const std::vector<std::vector<RhythmNote>> kFastCells = {
    {{0, 2}, {2, 1}, {3, 1}}, {{0, 1}, {1, 1}, {2, 2}}, {{0, 1}, {1, 1}, {2, 1}, {3, 1}}};

// The opponent's call: six beats of figures, then a long note and a breath.
std::vector<RhythmNote> CallRhythm(Rng& rng) {
  std::vector<RhythmNote> out;
  for (int beat = 0; beat < 6;) {
    double r = rng.Unit();
    // One draw decides both rest and half note. Beat 0 cannot rest, so a phrase starts with a note
    // on its first step, and beat 5 takes neither, which leaves it sounding before the long note.
    if (beat > 0 && beat < 5 && r < 0.08) {  // a rest
      ++beat;
      continue;
    }
    // The limit of beat 4 keeps a half note inside the six beats: from step 16 it ends at 24, just
    // where the closing note begins.
    if (beat <= 4 && r < 0.2) {  // a half note
      out.push_back({beat * 4, 8});
      beat += 2;
      continue;
    }
    for (RhythmNote n : kPlainCells[rng.Range(0, static_cast<int>(kPlainCells.size()) - 1)])
      out.push_back({beat * 4 + n.step, n.dur});
    ++beat;
  }
  out.push_back({24, 6});
  return out;
}

// The player's answer keeps the call's shape and breaks some beats into faster figures.
std::vector<RhythmNote> AnswerRhythm(Rng& rng, const std::vector<RhythmNote>& call,
                                     double fastChance, bool forceFast) {
  std::vector<RhythmNote> out;
  bool madeFast = false;
  for (int beat = 0; beat < 6; ++beat) {
    std::vector<RhythmNote> inBeat;
    for (RhythmNote n : call)
      if (n.step / 4 == beat) inBeat.push_back(n);
    // An empty beat is either the second half of a half note or a rest. Only the first is skipped;
    // a rest can still be filled with a fast figure.
    bool covered = inBeat.empty() && std::any_of(call.begin(), call.end(), [&](RhythmNote n) {
                     return n.step < beat * 4 && n.step + n.dur > beat * 4;
                   });
    if (covered) continue;  // inside a half note
    bool forced = forceFast && !madeFast;
    bool longNote = inBeat.size() == 1 && inBeat[0].dur > 4;
    // A forced figure skips the chance draw and may replace a half note. Otherwise the draw is
    // made even for a long note, so swapping the two tests would shift the random sequence.
    if (forced || (rng.Chance(fastChance) && !longNote)) {
      for (RhythmNote n : kFastCells[rng.Range(0, static_cast<int>(kFastCells.size()) - 1)])
        out.push_back({beat * 4 + n.step, n.dur});
      madeFast = true;
      continue;
    }
    for (RhythmNote n : inBeat) out.push_back(n);
  }
  out.push_back({24, 6});
  return out;
}

// Degrees below 0 must round down to the lower octave, which plain integer division would not do.
// Degree -1 gives octave -1 and index 6, so -12 + 11 = -1 in major.
int DegreeToSemitone(const std::vector<int>& scale, int degree) {
  int octave = degree >= 0 ? degree / 7 : -((-degree + 6) / 7);
  int index = degree - octave * 7;
  return octave * 12 + scale[index];
}

// Compares pitch classes, so octaves don't matter. Adding 12 before the second modulo handles
// degrees below the root, and chord tones can exceed 11, hence t % 12.
bool IsChordTone(const std::vector<int>& scale, const std::array<int, 3>& chord, int degree) {
  int pc = ((DegreeToSemitone(scale, degree) % 12) + 12) % 12;
  return std::any_of(chord.begin(), chord.end(), [pc](int t) { return t % 12 == pc; });
}

// A walk over scale degrees: an arch over the phrase, chord tones on the beats.
std::vector<int> PhrasePitches(Rng& rng, const Composition& c, int firstBar,
                               const std::vector<RhythmNote>& rhythm, int startDegree,
                               bool answer) {
  std::vector<int> out;
  int degree = startDegree;
  for (std::size_t i = 0; i < rhythm.size(); ++i) {
    const RhythmNote& n = rhythm[i];
    const auto& chord = c.barChords[firstBar + n.step / kStepsPerBar];
    bool last = i + 1 == rhythm.size();
    if (i > 0) {
      double progress = static_cast<double>(n.step) / (kStepsPerBar * kBarsPerPhrase);
      double r = rng.Unit();
      // Mostly single steps: 12% repeat, 60% move one degree, 20% two, and the rest three or four.
      // The direction leans upward in the first half of the phrase and downward in the second,
      // which makes the arch.
      int move = r < 0.12 ? 0 : r < 0.72 ? 1 : r < 0.92 ? 2 : rng.Range(3, 4);
      bool up = rng.Chance(progress < 0.5 ? 0.62 : 0.35);
      degree += up ? move : -move;
    }
    if (last) {
      // The call ends open, on the third or fifth; the answer comes home to the tonic.
      int target = answer ? 0 : (rng.Chance(0.5) ? 2 : 4);
      // Picks the octave of the target nearest the walk, so the ending does not jump: from degree
      // 6 the tonic candidates are -7, 0 and 7, and 7 wins.
      int best = target;
      for (int o = -7; o <= 7; o += 7)
        if (std::abs(target + o - degree) < std::abs(best - degree)) best = target + o;
      degree = best;
    } else if (DetailOf(n.step % kStepsPerBar) == kOnBeat) {
      // The corrections +1, -2, +3, -4 add up, trying offsets +1, -1, +2 and -2 around the
      // starting degree, nearest first.
      for (int d = 0; d < 4 && !IsChordTone(c.scale, chord, degree); ++d)
        degree += (d % 2 == 0) ? d + 1 : -(d + 1);
    }
    degree = std::clamp(degree, kLowestDegree, kHighestDegree);
    out.push_back(degree);
  }
  return out;
}

// Call-and-answer pairs of the body shared out as verse, chorus, verse, breakdown, chorus: the
// singing never changes with the arrangement, only what the band plays under it.
std::vector<Section> Arrange(int introBars, int bodyBars, int outroBars) {
  const int pairBars = 2 * kBarsPerPhrase;
  const int pairs = bodyBars / pairBars;
  // With 12 pairs the breakdown gets 2, each chorus 3 and the verses 4, split 2 and 2. With 8 it
  // is one verse of 3, choruses of 2 and a breakdown of 1. Below 4 pairs no verse is left, and
  // Compose rejects the song.
  const int breakdown = pairs >= 10 ? 2 : 1;
  const int chorus = std::max(1, (pairs + 2) / 4);
  const int verse = pairs - 2 * chorus - breakdown;
  std::vector<Section> out;
  int bar = 0;
  auto add = [&](SectionKind kind, int bars) {
    if (bars <= 0) return;
    out.push_back({kind, bar, bars});
    bar += bars;
  };
  add(SectionKind::Intro, introBars);
  if (verse >= 4) {
    add(SectionKind::Verse, (verse + 1) / 2 * pairBars);
    add(SectionKind::Chorus, chorus * pairBars);
    add(SectionKind::Verse, verse / 2 * pairBars);
  } else {
    add(SectionKind::Verse, verse * pairBars);
    add(SectionKind::Chorus, chorus * pairBars);
  }
  add(SectionKind::Breakdown, breakdown * pairBars);
  add(SectionKind::Chorus, chorus * pairBars);
  add(SectionKind::Ending, outroBars);
  return out;
}

}  // namespace

const char* SectionName(SectionKind kind) {
  switch (kind) {
    case SectionKind::Intro: return "intro";
    case SectionKind::Verse: return "verse";
    case SectionKind::Chorus: return "chorus";
    case SectionKind::Breakdown: return "breakdown";
    case SectionKind::Ending: return "ending";
  }
  return "?";
}

SectionKind Composition::KindOfBar(int bar) const {
  for (const Section& s : sections)
    if (bar >= s.firstBar && bar < s.firstBar + s.bars) return s.kind;
  return SectionKind::Ending;
}

int Composition::SectionStartMs(const Section& s) const {
  return StepMs(static_cast<long long>(s.firstBar) * kStepsPerBar);
}

// The last section runs on to lengthMs, so it includes the ring-out after the final bar.
int Composition::SectionEndMs(const Section& s) const {
  if (s.firstBar + s.bars >= totalBars) return lengthMs;
  return StepMs(static_cast<long long>(s.firstBar + s.bars) * kStepsPerBar);
}

// A step is a sixteenth, 15000 / bpm ms. Rounding from the song's start keeps errors from piling
// up: at 130 bpm step 4 is 462 ms, while four rounded steps would give 460.
int Composition::StepMs(long long step) const {
  return static_cast<int>(std::llround(static_cast<double>(step) * 15000.0 / bpm));
}

Composition Compose(const SongRecipe& recipe) {
  Rng rng(recipe.seed * 0x2545F4914F6CDD1Dull + 17);
  Composition c;
  c.bpm = recipe.bpm;
  c.keyRoot = recipe.keyRoot;
  c.scale.assign(recipe.mode == Mode::Major ? kMajor : kMinor,
                 (recipe.mode == Mode::Major ? kMajor : kMinor) + 7);

  double barMs = 4 * 60000.0 / recipe.bpm;
  c.introBars = std::max(2, static_cast<int>(std::ceil(kMinFirstNoteMs / barMs)));
  c.outroBars = 2;
  int pairBars = 2 * kBarsPerPhrase;
  int bodyBars = static_cast<int>((recipe.seconds * 1000.0 - kOutroSilenceMs) / barMs) -
                 c.introBars - c.outroBars;
  // Rounding down to whole pairs gives every call its answer and keeps the song within the
  // requested time; a negative count falls to the check below.
  bodyBars = bodyBars / pairBars * pairBars;
  if (bodyBars < pairBars)
    throw std::runtime_error(recipe.name + ": too short for one call and answer");
  c.totalBars = c.introBars + bodyBars + c.outroBars;
  c.sections = Arrange(c.introBars, bodyBars, c.outroBars);
  if (std::count_if(c.sections.begin(), c.sections.end(),
                    [](const Section& s) { return s.kind == SectionKind::Verse; }) == 0)
    throw std::runtime_error(recipe.name + ": too short for a verse, a chorus and a breakdown");
  c.lengthMs = c.StepMs(static_cast<long long>(c.totalBars) * kStepsPerBar) + kOutroSilenceMs;
  if (c.lengthMs < 60000 || c.lengthMs > 120000)
    throw std::runtime_error(recipe.name + ": comes out " + std::to_string(c.lengthMs) +
                             " ms long; songs run 60 to 120 seconds");

  const int(*progs)[4] = recipe.mode == Mode::Major ? kMajorProgressions : kMinorProgressions;
  const int* prog = progs[rng.Range(0, 3)];
  for (int bar = 0; bar < c.totalBars; ++bar) {
    // The progression counts from the song's first bar, intro included, and the last bar always
    // lands on the tonic chord.
    int degree = bar >= c.totalBars - 1 ? 0 : prog[bar % 4];
    // Stacks thirds on the degree, as semitones above the key root: degree 4 in major gives 7, 11
    // and 14.
    c.barChords.push_back({DegreeToSemitone(c.scale, degree), DegreeToSemitone(c.scale, degree + 2),
                           DegreeToSemitone(c.scale, degree + 4)});
    // -1 means nobody sings; the phrase loop overwrites it for body bars, so it remains in the
    // intro and outro.
    c.barSinger.push_back(-1);
  }

  // Later weeks answer with more fast figures.
  double fastChance = 0.18 + 0.07 * recipe.week;
  int phraseCount = bodyBars / kBarsPerPhrase;
  std::vector<RhythmNote> call;
  int callStart = 2, answerStart = 0;
  for (int phrase = 0; phrase < phraseCount; ++phrase) {
    bool answer = phrase % 2 == 1;
    int firstBar = c.introBars + phrase * kBarsPerPhrase;
    std::vector<RhythmNote> rhythm;
    // Every second call repeats the one before it, so the song has a hook to come back to.
    if (!answer && (phrase % 4 != 2 || call.empty())) call = CallRhythm(rng);
    // The first answer is forced to hold a fast figure, and each of those has a sixteenth, so no
    // song is without one.
    rhythm = answer ? AnswerRhythm(rng, call, fastChance, phrase == 1) : call;
    int start = answer ? answerStart : callStart;
    // A repeated call shares only its rhythm; its pitches are drawn afresh over the current
    // chords.
    std::vector<int> degrees = PhrasePitches(rng, c, firstBar, rhythm, start, answer);
    if (answer)
      answerStart = rng.Range(0, 4);
    else
      callStart = rng.Range(0, 4);

    Singer singer = answer ? Singer::Player : Singer::Opponent;
    for (int b = 0; b < kBarsPerPhrase; ++b) c.barSinger[firstBar + b] = static_cast<int>(singer);
    long long base = static_cast<long long>(firstBar) * kStepsPerBar;
    for (std::size_t i = 0; i < rhythm.size(); ++i) {
      VocalNote n;
      n.singer = singer;
      n.onsetMs = c.StepMs(base + rhythm[i].step);
      int endMs = c.StepMs(base + rhythm[i].step + rhythm[i].dur);
      // A fifth of the note is left silent, within 28 to 70 ms, to separate it from the next. At
      // 120 bpm an eighth of 250 ms is sung for 200, and a sixteenth of 125 ms for 97.
      int gap = std::clamp((endMs - n.onsetMs) / 5, 28, 70);
      n.sungMs = endMs - n.onsetMs - gap;
      n.midi =
          recipe.keyRoot + DegreeToSemitone(c.scale, degrees[i]) + (answer ? kPlayerOctave : 0);
      n.detail = DetailOf(rhythm[i].step % kStepsPerBar);
      n.vowel = rng.Range(0, 4);
      n.bar = firstBar + rhythm[i].step / kStepsPerBar;
      n.phrase = phrase;
      // Notes are appended in time order with each phrase contiguous, which the chart writer
      // relies on when it scans a phrase's range and tracks busy lanes.
      c.notes.push_back(n);
    }
  }
  return c;
}

}  // namespace songgen
