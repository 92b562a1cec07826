#pragma once
// Loudness as a listener hears it: integrated loudness (ITU-R BS.1770: K-weighting, 400 ms blocks
// overlapping by 75 %, the absolute gate at -70 LUFS and the relative gate 10 LU under the
// ungated level), true peak (4x oversampled), and a look-ahead limiter that holds a stereo mix
// under a true-peak ceiling.

#include <vector>

#include "filters.hpp"

namespace songgen {

// The two K-weighting stages (the head's high shelf, then the high-pass) for `rate`.
std::vector<Biquad> KWeighting(int rate);

// -0.691 + 10 log10 of a K-weighted mean square summed over the channels.
double LufsOf(double meanSquareSum);

// Integrated loudness of equal-length channels at `rate` (one channel for mono); -150 for silence.
double IntegratedLufs(const std::vector<const std::vector<float>*>& channels, int rate);

// The highest sample of the signal reconstructed at four times the rate, in dBFS (-150 for
// silence). Catches the peaks between samples that a converter will produce.
double TruePeakDbfs(const std::vector<const std::vector<float>*>& channels);

// A gain per frame, never above 1, that keeps the sum of the channels under `ceilingDbfs` true
// peak once applied: it reaches each peak gradually over `lookAheadFrames` before it and lets go
// with a time constant of `releaseFrames` after it.
std::vector<float> LimiterGain(const std::vector<const std::vector<float>*>& channels,
                               double ceilingDbfs, int lookAheadFrames, int releaseFrames);

}  // namespace songgen

namespace songgen {

// The gain per frame that brings the mix (`left`, `right`, as heard) to `targetLufs` integrated,
// its true peak held under `ceilingDbfs` by the limiter; the caller applies it to every track that
// makes up the mix, so their sum is levelled exactly.
std::vector<float> LevellingGain(const std::vector<float>& left, const std::vector<float>& right,
                                 int rate, double targetLufs, double ceilingDbfs);

}  // namespace songgen
