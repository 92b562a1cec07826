#include "loudness.hpp"

#include <algorithm>
#include <cmath>
#include <deque>

namespace songgen {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kOversample = 4;
constexpr int kTapsPerPhase = 12;

// A windowed-sinc interpolator: kOversample phases of kTapsPerPhase taps each.
struct Interpolator {
  double taps[kOversample][kTapsPerPhase];
  Interpolator() {
    for (int p = 0; p < kOversample; ++p) {
      double sum = 0;
      for (int k = 0; k < kTapsPerPhase; ++k) {
        // Tap k weighs sample (i - kTapsPerPhase/2 + 1 + k) for the point p/kOversample past i.
        double x =
            static_cast<double>(k - kTapsPerPhase / 2 + 1) - static_cast<double>(p) / kOversample;
        double sinc = std::abs(x) < 1e-12 ? 1.0 : std::sin(kPi * x) / (kPi * x);
        double w = 0.5 + 0.5 * std::cos(kPi * x / (kTapsPerPhase / 2.0));
        taps[p][k] = sinc * w;
        sum += taps[p][k];
      }
      for (double& t : taps[p]) t /= sum;
    }
  }
};

const Interpolator& Taps() {
  static const Interpolator kTaps;
  return kTaps;
}

// Highest reconstructed magnitude between frame i and frame i + 1 of one channel.
double PeakAround(const std::vector<float>& x, std::size_t i) {
  const Interpolator& f = Taps();
  double peak = std::abs(static_cast<double>(x[i]));
  for (int p = 1; p < kOversample; ++p) {
    double y = 0;
    for (int k = 0; k < kTapsPerPhase; ++k) {
      long long j = static_cast<long long>(i) - kTapsPerPhase / 2 + 1 + k;
      if (j >= 0 && j < static_cast<long long>(x.size()))
        y += f.taps[p][k] * x[static_cast<std::size_t>(j)];
    }
    peak = std::max(peak, std::abs(y));
  }
  return peak;
}

std::size_t Frames(const std::vector<const std::vector<float>*>& channels) {
  std::size_t n = channels.empty() ? 0 : channels[0]->size();
  for (const auto* c : channels) n = std::min(n, c->size());
  return n;
}

}  // namespace

std::vector<Biquad> KWeighting(int rate) {
  // The published 48 kHz coefficients come from these analogue prototypes; recomputing them
  // keeps any sample rate right.
  double k = std::tan(kPi * 1681.974450955533 / rate);
  double vh = std::pow(10.0, 3.999843853973347 / 20.0), vb = std::pow(vh, 0.4996667741545416);
  double q = 0.7071752369554196;
  double a0 = 1.0 + k / q + k * k;
  Biquad shelf{(vh + vb * k / q + k * k) / a0, 2.0 * (k * k - vh) / a0,
               (vh - vb * k / q + k * k) / a0, 2.0 * (k * k - 1.0) / a0,
               (1.0 - k / q + k * k) / a0};
  k = std::tan(kPi * 38.13547087602444 / rate);
  q = 0.5003270373238773;
  a0 = 1.0 + k / q + k * k;
  Biquad high{1.0, -2.0, 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
  return {shelf, high};
}

double LufsOf(double meanSquareSum) {
  return meanSquareSum <= 0 ? -150.0 : -0.691 + 10.0 * std::log10(meanSquareSum);
}

double IntegratedLufs(const std::vector<const std::vector<float>*>& channels, int rate) {
  const std::size_t n = Frames(channels);
  // K-weighted squares summed over the channels, then per 100 ms step.
  const std::size_t step = static_cast<std::size_t>(rate) / 10;
  if (step == 0) return -150.0;
  std::vector<double> steps(n / step, 0.0);
  for (const auto* c : channels) {
    std::vector<Biquad> k = KWeighting(rate);
    for (std::size_t i = 0; i < steps.size() * step; ++i) {
      double y = k[1].Run(k[0].Run((*c)[i]));
      steps[i / step] += y * y;
    }
  }
  // 400 ms blocks, one every 100 ms.
  std::vector<double> blocks;
  for (std::size_t b = 0; b + 4 <= steps.size(); ++b)
    blocks.push_back((steps[b] + steps[b + 1] + steps[b + 2] + steps[b + 3]) /
                     static_cast<double>(4 * step));
  auto gatedMean = [&](double gateLufs) {
    double sum = 0;
    int count = 0;
    for (double z : blocks)
      if (LufsOf(z) > gateLufs) sum += z, ++count;
    return count > 0 ? sum / count : 0.0;
  };
  const double ungated = gatedMean(-70.0);
  if (ungated <= 0) return -150.0;
  return LufsOf(gatedMean(LufsOf(ungated) - 10.0));
}

double TruePeakDbfs(const std::vector<const std::vector<float>*>& channels) {
  double peak = 0;
  for (const auto* c : channels)
    for (std::size_t i = 0; i < c->size(); ++i) peak = std::max(peak, PeakAround(*c, i));
  return peak > 0 ? 20.0 * std::log10(peak) : -150.0;
}

std::vector<float> LimiterGain(const std::vector<const std::vector<float>*>& channels,
                               double ceilingDbfs, int lookAheadFrames, int releaseFrames) {
  const std::size_t n = Frames(channels);
  const double ceiling = std::pow(10.0, ceilingDbfs / 20.0);
  const std::size_t reach = static_cast<std::size_t>(std::max(lookAheadFrames, 1));
  // What each frame may have at most: the ceiling over its own true peak.
  std::vector<double> wanted(n, 1.0);
  for (const auto* c : channels)
    for (std::size_t i = 0; i < n; ++i)
      if (double p = PeakAround(*c, i); p > ceiling) wanted[i] = std::min(wanted[i], ceiling / p);
  // The lowest wanted gain within `reach` either side (a sliding minimum), then released gently
  // forward: still never above what any frame within reach wants.
  std::vector<double> low(n, 1.0);
  std::deque<std::size_t> window;
  for (std::size_t i = 0; i < n + reach; ++i) {
    if (i < n) {
      while (!window.empty() && wanted[window.back()] >= wanted[i]) window.pop_back();
      window.push_back(i);
    }
    if (i < reach) continue;
    const std::size_t at = i - reach;
    while (window.front() + reach < at) window.pop_front();
    low[at] = wanted[window.front()];
  }
  const double let = 1.0 - std::exp(-1.0 / std::max(releaseFrames, 1));
  for (std::size_t i = 1; i < n; ++i)
    low[i] = std::min(low[i], low[i - 1] + (1.0 - low[i - 1]) * let);
  // Averaged over the same reach either side: each frame's gain is a mean of gains that are all
  // at or under what it wants, so it ramps into a peak instead of stepping.
  std::vector<float> gain(n, 1.0f);
  double sum = 0;
  std::size_t count = 0;
  for (std::size_t i = 0; i < n + reach; ++i) {
    if (i < n) sum += low[i], ++count;
    if (i >= 2 * reach + 1) sum -= low[i - 2 * reach - 1], --count;
    if (i < reach) continue;
    gain[i - reach] = static_cast<float>(std::min(1.0, sum / static_cast<double>(count)));
  }
  return gain;
}

}  // namespace songgen

namespace songgen {

std::vector<float> LevellingGain(const std::vector<float>& left, const std::vector<float>& right,
                                 int rate, double targetLufs, double ceilingDbfs) {
  const std::size_t n = std::min(left.size(), right.size());
  std::vector<float> gain(n, 1.0f);
  const double start = IntegratedLufs({&left, &right}, rate);
  if (start <= -150.0) return gain;
  // The limiter takes a little loudness off each time; a few rounds settle well inside 0.1 LU.
  double wanted = std::pow(10.0, (targetLufs - start) / 20.0);
  std::vector<float> l(n), r(n);
  for (int round = 0; round < 4; ++round) {
    for (std::size_t i = 0; i < n; ++i) {
      l[i] = static_cast<float>(left[i] * wanted);
      r[i] = static_cast<float>(right[i] * wanted);
    }
    // 1.5 ms to reach a peak, 60 ms to let go.
    std::vector<float> limit = LimiterGain({&l, &r}, ceilingDbfs, rate * 3 / 2000, rate * 6 / 100);
    for (std::size_t i = 0; i < n; ++i) {
      gain[i] = static_cast<float>(wanted * limit[i]);
      l[i] *= limit[i];
      r[i] *= limit[i];
    }
    const double now = IntegratedLufs({&l, &r}, rate);
    if (std::abs(now - targetLufs) < 0.05) break;
    wanted *= std::pow(10.0, (targetLufs - now) / 20.0);
  }
  return gain;
}

}  // namespace songgen
