/*
 * Turns tap times into a proposed offset in three passes: estimate the player's usual lateness,
 * match each tap to a beat with its help, then summarise the taps kept. The estimate only guides
 * matching and filtering; the errors are measured from the beat itself, so the proposal holds the
 * whole lateness.
 */
#include "content/calibration.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace arrowsong::calibration {
namespace {

// Takes a copy, so sorting leaves the caller's order alone.
double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

std::string SignedMs(long ms) {
  std::string text = std::to_string(ms);
  if (ms > 0) text.insert(text.begin(), '+');
  text += " ms";
  return text;
}

Result Evaluate(std::span<const double> beats, std::span<const double> taps, int minGoodTaps) {
  Result r;
  if (beats.size() < 2) {
    r.message = "The click track is too short to calibrate against.";
    return r;
  }
  // The mean interval; the times must rise, as it is a divisor below.
  const double beat = (beats.back() - beats.front()) / static_cast<double>(beats.size() - 1);
  const double first = beats.front(), last = beats.back();

  // Each tap's phase against the beat grid, in (-beat/2, beat/2].
  auto phase = [&](double t) { return t - first - beat * std::round((t - first) / beat); };
  // The player's lateness as the circular mean of the phases: immune to the wrap at half a beat.
  double sx = 0, sy = 0;
  for (double t : taps) {
    if (t < first - beat || t > last + beat) continue;
    // One beat becomes a full turn, so phases of 0.45 and -0.45 on a one-second beat average to
    // half a beat, not to 0.
    const double a = 2 * std::numbers::pi * phase(t) / beat;
    sx += std::cos(a);
    sy += std::sin(a);
  }
  const double lateness =
      (sx == 0 && sy == 0) ? 0 : std::atan2(sy, sx) * beat / (2 * std::numbers::pi);

  std::vector<long> beatOf;
  for (double t : taps) {
    Tap tap{t, 0, false};
    // The beat this tap answers: the nearest once the player's lateness is taken off.
    const long k = std::lround((t - lateness - first) / beat);
    tap.errorMs = (t - (first + beat * static_cast<double>(k))) * 1000;
    const bool onTrack =
        t >= first - beat && t <= last + beat && k >= 0 && k < static_cast<long>(beats.size());
    const bool onOwnBeat = std::abs(tap.errorMs / 1000 - lateness) <= beat / 4;
    // Only kept taps claim a beat, so a rejected one does not block a later good one.
    const bool firstOnBeat = std::find(beatOf.begin(), beatOf.end(), k) == beatOf.end();
    tap.kept = onTrack && onOwnBeat && firstOnBeat;
    if (tap.kept) beatOf.push_back(k);
    r.taps.push_back(tap);
  }

  std::vector<double> good;
  for (const Tap& t : r.taps)
    if (t.kept) good.push_back(t.errorMs);
  r.goodTaps = static_cast<int>(good.size());
  if (!good.empty()) {
    r.medianMs = Median(good);
    double sum = 0, sq = 0;
    for (double e : good) sum += e;
    const double mean = sum / static_cast<double>(good.size());
    for (double e : good) sq += (e - mean) * (e - mean);
    r.spreadMs = std::sqrt(sq / static_cast<double>(good.size()));
  }
  // The statistics stay filled in, but no offset is proposed.
  if (r.goodTaps < minGoodTaps) {
    r.message = "Only " + std::to_string(r.goodTaps) + " good taps; at least " +
                std::to_string(minGoodTaps) +
                " are needed. Tap along with every beat and try again.";
    return r;
  }
  const int proposed = static_cast<int>(std::lround(r.medianMs));
  // A median of 620 proposes 500, and the message reports both.
  r.proposedMs = std::clamp(proposed, -kMaxOffsetMs, kMaxOffsetMs);
  r.message = "Median " + SignedMs(proposed) + ", spread " +
              std::to_string(static_cast<int>(std::lround(r.spreadMs))) + " ms.";
  if (proposed != *r.proposedMs)
    r.message += " That is past the " + std::to_string(kMaxOffsetMs) + " ms limit; " +
                 SignedMs(*r.proposedMs) + " is proposed.";
  return r;
}

}  // namespace arrowsong::calibration
