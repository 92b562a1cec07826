/*
 * Draws the results screen's card, grade medallion, timing graph and error histogram. The card and
 * medallion come from Cached under names built from the outcome or the grade, while the charts go
 * through Painted, which makes a new sprite per call because their contents differ with every song
 * played. Both charts place errors with ErrorY and share the same background and bands, so a given
 * error sits at the same height in each when they stand side by side.
 */
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <string>

#include "art/art.hpp"
#include "art/art_common.hpp"
#include "art/glyphs.hpp"

// The pictures of a results card: the grade medallion and the two timing charts, which are
// painted per result rather than cached.

namespace arrowsong::art {

using namespace detail;

namespace {

// The hit window the charts span, either side of the note (seconds), and the judgement bands.
constexpr double kWindow = 0.2;
// Half-widths in seconds, narrowest first and index-matched to kBandShades. The last equals
// kWindow, so the widest band covers the full plotted range.
constexpr std::array<double, 3> kBands = {0.045, 0.090, 0.2};
constexpr Color kChartBack = Color::Rgb(0x120e22);
constexpr std::array<Color, 3> kBandShades = {
    Color::Rgb(0x3a2f6a, 0.55f), Color::Rgb(0x2c2452, 0.5f), Color::Rgb(0x1e1838, 0.45f)};

// The serial keeps one chart's name apart from the next, even when calls overlap on several
// threads.
Sprite Painted(const std::string& what, int w, int h, std::function<Image32()> paint) {
  static std::atomic<unsigned> serial{0};
  return std::make_shared<SpriteAsset>(what + " " + std::to_string(++serial), w, h, 1,
                                       std::move(paint));
}

// Errors beyond the window are pinned to its edge rather than leaving the chart. Half the plot is
// 120 / 2 - 6 = 54 pixels, so -0.2 s gives 6, 0 gives 60 and 0.09 s gives 60 + 0.45 * 54 = 84.3.
float ErrorY(double errorSeconds) {
  const double e = std::clamp(errorSeconds, -kWindow, kWindow);
  const float half = kTimingGraphHeight / 2.0f - kTimingGraphPad;
  return kTimingGraphHeight / 2.0f + static_cast<float>(e / kWindow) * half;
}

// The bands, widest first, so the perfect band is drawn brightest across the middle.
void PaintBands(Raster& r, float x, float w) {
  // The index is signed so that the countdown can pass zero and end. The shades are translucent,
  // so the middle shows all three layers blended.
  for (int i = static_cast<int>(kBands.size()) - 1; i >= 0; --i) {
    const float top = ErrorY(-kBands[i]), bottom = ErrorY(kBands[i]);
    r.Fill(Polygon({{x, top}, {x + w, top}, {x + w, bottom}, {x, bottom}}), kBandShades[i]);
  }
  const float mid = ErrorY(0);
  r.Fill(Polygon({{x, mid - 0.5f}, {x + w, mid - 0.5f}, {x + w, mid + 0.5f}, {x, mid + 0.5f}}),
         Color{1, 1, 1, 0.35f});
}

void PaintChartBack(Raster& r, int w, int h) {
  r.Fill(RoundRect(0, 0, static_cast<float>(w), static_cast<float>(h), 10), kInk);
  // Inset by 2 pixels to leave an ink border; the charts start their bands at x = 2 to keep it
  // showing.
  r.Fill(RoundRect(2, 2, w - 4.0f, h - 4.0f, 8), kChartBack);
}

// A grade outside these four, including the "-" that GradeBadge uses for an empty one, gets the
// last colour.
Color GradeColor(std::string_view grade) {
  if (grade == "S") return Color::Rgb(0xffd166);
  if (grade == "A") return Color::Rgb(0x7cf29a);
  if (grade == "B") return Color::Rgb(0x6cc6ff);
  if (grade == "C") return Color::Rgb(0xc9a0ff);
  return Color::Rgb(0xff8a8a);
}

}  // namespace

Sprite ResultsPanel(bool win) {
  constexpr int kW = 500, kH = 760;
  // The header ends at 10 + 96 = 106, inside the 110 pixel sliced border, so stretching the card
  // leaves it undistorted.
  constexpr float kHeader = 96, kRim = 110;
  const Color header = win ? Color::Rgb(0x2f9e44) : Color::Rgb(0xb02a37);
  const std::string title = win ? "YOU WIN!" : "YOU LOSE";
  // The outcome must be part of the name: with one shared name, whichever card was asked for first
  // would be returned for both.
  return Cached(
      win ? "results card win" : "results card lose", kW, kH, 1,
      [header, title] {
        Raster r(kW, kH);
        const float w = kW, h = kH;
        r.Fill(RoundRect(8, 12, w - 16, h - 16, 28), Color{0, 0, 0, 0.35f});
        r.Fill(RoundRect(4, 4, w - 16, h - 16, 28), Color::Rgb(0xe8e0ff));
        r.Fill(RoundRect(10, 10, w - 28, h - 28, 22), Color::Rgb(0x211a3d));
        r.Fill(RoundRect(10, 10, w - 28, kHeader, 22), header);
        const float th = kHeader * 0.5f;
        const float tw = LetteringWidth(title, th);
        const Path letters =
            Lettering(title, {(w - 12 - tw) / 2, 10 + (kHeader - th) / 2}, th, th * 0.18f);
        // The grown outline goes down first; filled after the letters it would cover them.
        r.Fill(Outline(letters, 3), kInk);
        r.Fill(letters, Color::White());
        return r.Take();
      },
      kRim);
}

Sprite GradeBadge(std::string_view grade) {
  // An owned string, because the painter captures it and a string_view could outlive the text it
  // points to.
  const std::string g(grade.empty() ? "-" : grade);
  return Cached("grade " + g, 160, 160, 1, [g] {
    Raster r(160, 160);
    const Color c = GradeColor(g);
    r.Fill(Circle({80, 82}, 76), Color{0, 0, 0, 0.35f});
    r.Fill(Circle({80, 78}, 76), kInk);
    r.Fill(Circle({80, 78}, 70), Paint::Linear(Shade(c, 0.55f), {0, 8}, Shade(c, 0.3f), {0, 148}));
    r.Fill(Outline(Circle({80, 78}, 60), 3), Color{c.r, c.g, c.b, 0.8f});
    const float size = 92;
    const Path letter = Lettering(g, {80 - LetteringWidth(g, size) / 2, 78 - size / 2}, size, 17);
    r.Fill(Outline(letter, 5), kInk);
    r.Fill(letter, c);
    return r.Take();
  });
}

Color JudgementColor(int rank) {
  static constexpr std::array<Color, 3> kColors = {Color::Rgb(0xffd84a), Color::Rgb(0x6cf06c),
                                                   Color::Rgb(0xff7a6a)};
  // Ranks outside the table are clamped: -1 takes the first colour and 5 the last.
  return kColors[static_cast<size_t>(std::clamp(rank, 0, 2))];
}

Vec2 TimingGraphSpot(double pressSeconds, double errorSeconds, double songSeconds) {
  const float span = kTimingGraphWidth - 2 * kTimingGraphPad;
  // A press outside the song sticks to the nearer end, and a zero song length puts it at the left.
  // Over the 328 pixel span, 45 s of 180 s gives x = 6 + 0.25 * 328 = 88.
  const double t = songSeconds > 0 ? std::clamp(pressSeconds / songSeconds, 0.0, 1.0) : 0;
  return {kTimingGraphPad + static_cast<float>(t) * span, ErrorY(errorSeconds)};
}

Sprite TimingGraph(const std::vector<TimingDot>& dots, double songSeconds) {
  return Painted("timing graph", kTimingGraphWidth, kTimingGraphHeight, [dots, songSeconds] {
    Raster r(kTimingGraphWidth, kTimingGraphHeight);
    PaintChartBack(r, kTimingGraphWidth, kTimingGraphHeight);
    PaintBands(r, 2, kTimingGraphWidth - 4.0f);
    // Small marks for the two sides, so the chart reads without a legend.
    const Path early = Lettering("EARLY", {kTimingGraphPad + 2, 5}, 8, 1.6f);
    const Path late = Lettering("LATE", {kTimingGraphPad + 2, kTimingGraphHeight - 13.0f}, 8, 1.6f);
    r.Fill(early, Color{1, 1, 1, 0.45f});
    r.Fill(late, Color{1, 1, 1, 0.45f});
    // Dots go over the bands and labels, and where two overlap the later one in the list shows.
    for (const TimingDot& d : dots)
      r.Fill(Circle(TimingGraphSpot(d.pressSeconds, d.errorSeconds, songSeconds), kTimingDotRadius),
             JudgementColor(d.rank));
    return r.Take();
  });
}

Sprite ErrorHistogram(const std::vector<TimingDot>& dots) {
  return Painted("error histogram", kHistogramWidth, kTimingGraphHeight, [dots] {
    Raster r(kHistogramWidth, kTimingGraphHeight);
    PaintChartBack(r, kHistogramWidth, kTimingGraphHeight);
    PaintBands(r, 2, kHistogramWidth - 4.0f);
    std::array<int, kHistogramBins> counts{};
    std::array<int, kHistogramBins> ranks{};
    for (const TimingDot& d : dots) {
      const double t = (std::clamp(d.errorSeconds, -kWindow, kWindow) + kWindow) / (2 * kWindow);
      // Each bin spans 0.02 s. An error of 0.05 s gives t = 0.625 and bin 12, while 0.2 s or later
      // gives t = 1 and index 20, which min brings back to 19.
      const auto bin = std::min(kHistogramBins - 1, static_cast<int>(t * kHistogramBins));
      ++counts[static_cast<size_t>(bin)];
      // A larger rank is a worse judgement, so a bar takes the colour of the worst press in its
      // bin.
      ranks[static_cast<size_t>(bin)] = std::max(ranks[static_cast<size_t>(bin)], d.rank);
    }
    const int most = *std::max_element(counts.begin(), counts.end());
    // Without presses only the bands are shown, and the division by most below is never reached.
    if (most == 0) return r.Take();
    const float x0 = kTimingGraphPad, span = kHistogramWidth - 2 * kTimingGraphPad;
    const float top = ErrorY(-kWindow), binH = (ErrorY(kWindow) - top) / kHistogramBins;
    for (int b = 0; b < kHistogramBins; ++b) {
      const int n = counts[static_cast<size_t>(b)];
      if (n == 0) continue;
      // Lengths are relative to the fullest bin: 5 presses against 20 give 98 * 5 / 20 = 24.5
      // pixels. The floor of 2 keeps a lone press visible.
      const float len = std::max(2.0f, span * n / most);
      const float y = top + b * binH;
      // Half a pixel is left free above and below, so neighbouring bars stay apart.
      r.Fill(RoundRect(x0, y + 0.5f, len, binH - 1, 1.5f),
             JudgementColor(ranks[static_cast<size_t>(b)]));
    }
    return r.Take();
  });
}

}  // namespace arrowsong::art
