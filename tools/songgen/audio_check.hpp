#pragma once
// What the built-in music must measure up to, taken from the files the game will play: both tracks
// summed as the mixer sums them at full volume.

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "composer.hpp"
#include "ogg_codec.hpp"
#include "recipe.hpp"

namespace songgen {

inline constexpr double kMaxPeakDbfs = -1.0;  // true peak; headroom left for the mixer's limiter
inline constexpr double kMinSectionRangeDb = 6.0;       // loudest section over the quietest
inline constexpr double kMinPresenceShare = 0.02;       // share of the energy between 2 and 6 kHz
inline constexpr double kMaxPaletteCorrelation = 0.95;  // songs of different weeks, mix and band
// Every song as the mixer sums it, the menus' theme and the results jingles: integrated loudness.
inline constexpr double kTargetLufs = -16.0;
inline constexpr double kLoudnessToleranceLu = 1.0;

struct MixMeasure {
  double peakDbfs = 0;
  std::vector<std::pair<SectionKind, double>> sectionLoudness;  // LUFS, ungated, per section
  double sectionRangeDb = 0;
  double windowSpreadDb = 0;       // 10th to 90th percentile of the loudness of 2 s windows
  double presenceShare = 0;        // 2-6 kHz
  double lowShare = 0;             // below 150 Hz
  std::vector<double> spectrumDb;  // long-term spectrum in third-octave bands, 31.5 Hz to 16 kHz
};

// Measures a stereo mix (equal-length channels at `rate`) against the song's sections.
MixMeasure MeasureMix(const std::vector<float>& left, const std::vector<float>& right, int rate,
                      const Composition& c);

// Tracks summed the way the mixer sums them: a mono track reaches both sides.
void SumTracks(const std::vector<const DecodedAudio*>& tracks, std::vector<float>& left,
               std::vector<float>& right);

// Pearson correlation of two spectra.
double Correlation(const std::vector<double>& a, const std::vector<double>& b);

// Decodes every song of the catalogue from `assetDir`, sums its two tracks and checks the rules
// above, writing a table to `report`. Returns the number of faults.
int CheckAudio(const Catalogue& cat, const std::string& assetDir, unsigned jobs,
               std::ostream& report);

// Reads the game's sounds from `assetDir` and checks them: the music within the loudness
// tolerance and under the peak, each effect short, under the peak and sounding at once. Returns
// the number of faults.
int CheckSoundSet(const std::string& assetDir, std::ostream& report);

}  // namespace songgen
