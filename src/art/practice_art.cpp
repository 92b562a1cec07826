// The practice set-up's scrubber: how busy the chart is along the song, with the chosen start and
// the loop drawn over it.

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>

#include "art/art.hpp"
#include "art/art_common.hpp"

namespace arrowsong::art {

using namespace detail;

namespace {

constexpr Color kBack = Color::Rgb(0x120e22);
constexpr Color kBars = Color::Rgb(0x6a5acd);
constexpr Color kLoopShade = Color::Rgb(0x7fd4ff, 0.28f);
constexpr Color kLoopEdge = Color::Rgb(0x7fd4ff);
constexpr Color kStartLine = Color::Rgb(0xffd166);

}  // namespace

Sprite NoteDensity(const std::vector<int>& bins, double songSeconds, double start, double loopA,
                   double loopB) {
  // The number gives each graph its own name, and being atomic it stays distinct when calls
  // overlap on several threads.
  static std::atomic<unsigned> serial{0};
  // Captured by value, so the painter keeps its bins after the caller's vector is gone.
  const auto paint = [bins, songSeconds, start, loopA, loopB] {
    const float w = kDensityWidth, h = kDensityHeight, pad = kDensityPad;
    Raster r(kDensityWidth, kDensityHeight);
    r.Fill(RoundRect(0, 0, w, h, 10), kInk);
    r.Fill(RoundRect(2, 2, w - 4, h - 4, 8), kBack);
    const float span = w - 2 * pad;
    const auto x = [&](double seconds) {
      // Times outside the song stick to its ends, and a zero song length puts them at the left
      // instead of dividing by it. With the 464 pixel span, 30 s of 120 s lands at 8 + 0.25 * 464
      // = 124.
      const double f = songSeconds > 0 ? std::clamp(seconds / songSeconds, 0.0, 1.0) : 0.0;
      return pad + static_cast<float>(f) * span;
    };
    if (loopB > loopA) {
      r.Fill(RoundRect(x(loopA), pad, std::max(1.0f, x(loopB) - x(loopA)), h - 2 * pad, 2),
             kLoopShade);
      for (double edge : {loopA, loopB})
        r.Fill(RoundRect(x(edge) - 1, pad, 2, h - 2 * pad, 0), kLoopEdge);
    }
    // max_element on an empty vector returns end, which must not be dereferenced.
    const int most = bins.empty() ? 0 : *std::max_element(bins.begin(), bins.end());
    if (most > 0) {
      const float binW = span / static_cast<float>(bins.size());
      for (size_t b = 0; b < bins.size(); ++b) {
        if (bins[b] == 0) continue;
        // With 124 pixels to fill, 10 notes against a busiest 40 stand 31 tall; the floor of 2
        // keeps a sparse bin visible.
        const float len = std::max(2.0f, (h - 2 * pad) * bins[b] / most);
        // Rows run downwards: a bar stands on the graph's foot.
        r.Fill(RoundRect(pad + b * binW + 0.5f, h - pad - len, std::max(1.0f, binW - 1), len, 1),
               kBars);
      }
    }
    // Drawn last, so neither bars nor loop shade cover it.
    r.Fill(RoundRect(x(start) - 1.5f, 2, 3, h - 4, 0), kStartLine);
    return r.Take();
  };
  return std::make_shared<SpriteAsset>("note density " + std::to_string(++serial), kDensityWidth,
                                       kDensityHeight, 1, paint);
}

}  // namespace arrowsong::art
