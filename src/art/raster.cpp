/*
 * Builds shapes as closed contours and fills them with smooth edges into an image of packed ARGB
 * pixels. Shape functions return a Path, and Stroke and Outline assemble theirs from overlapping
 * pieces. Fill joins those pieces by counting windings, which works because Orient has turned them
 * all the same way. For each pixel it gathers coverage, asks Paint for the colour at the centre
 * and hands both to Blend. Stored colours are not multiplied by their alpha, and Blend's
 * arithmetic depends on that.
 */
#include "art/raster.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace arrowsong::art {
namespace {

// Sub-scanlines per pixel row; horizontal coverage is exact, so four give smooth edges.
constexpr int kSubRows = 4;

// The shoelace sum, whose sign gives the direction of travel: positive is clockwise on screen,
// since y points down.
float SignedArea(const std::vector<Vec2>& c) {
  float a = 0;
  for (size_t i = 0; i < c.size(); ++i) {
    const Vec2 p = c[i], q = c[(i + 1) % c.size()];
    a += p.x * q.y - q.x * p.y;
  }
  return a / 2;
}

// Larger curves get more sides, within limits: radius 8 or less gives 12, radius 10 gives 15, and
// 64 or more gives 96.
int Segments(float radius) { return std::clamp(static_cast<int>(radius * 1.5f), 12, 96); }

}  // namespace

Path& Path::Add(std::vector<Vec2> contour) {
  // Fewer than three points enclose no area, so such a contour is dropped.
  if (contour.size() >= 3) contours.push_back(std::move(contour));
  return *this;
}

Path& Path::Add(const Path& other) {
  for (const auto& c : other.contours) contours.push_back(c);
  return *this;
}

// Gives every contour a positive area, so overlaps add up instead of cancelling to a gap. A
// contour drawn backwards to cut a hole is turned as well and becomes solid.
Path& Path::Orient() {
  for (auto& c : contours)
    if (SignedArea(c) < 0) std::reverse(c.begin(), c.end());
  return *this;
}

// Scales and turns about `origin`, then shifts by `offset`. Positive degrees turn clockwise on
// screen: about (0, 0), 90 degrees takes (1, 0) to (0, 1), which is downward.
Path Path::Transformed(Vec2 origin, float degrees, float scale, Vec2 offset) const {
  const float r = degrees * std::numbers::pi_v<float> / 180;
  const float cs = std::cos(r), sn = std::sin(r);
  Path out;
  for (const auto& c : contours) {
    std::vector<Vec2> t;
    t.reserve(c.size());
    for (Vec2 p : c) {
      const Vec2 d = (p - origin) * scale;
      t.push_back(Vec2{origin.x + d.x * cs - d.y * sn, origin.y + d.x * sn + d.y * cs} + offset);
    }
    out.contours.push_back(std::move(t));
  }
  return out;
}

Path Polygon(std::vector<Vec2> points) { return Path{}.Add(std::move(points)); }

Path Ellipse(Vec2 c, float rx, float ry) {
  const int n = Segments(std::max(rx, ry));
  std::vector<Vec2> pts;
  for (int i = 0; i < n; ++i) {
    const float a = 2 * std::numbers::pi_v<float> * i / n;
    pts.push_back({c.x + rx * std::cos(a), c.y + ry * std::sin(a)});
  }
  return Polygon(std::move(pts));
}

Path Circle(Vec2 centre, float radius) { return Ellipse(centre, radius, radius); }

Path RoundRect(float x, float y, float w, float h, float radius) {
  // Beyond half the shorter side the corner arcs would overlap, so a 34 by 18 box has a radius of
  // at most 9.
  radius = std::clamp(radius, 0.0f, std::min(w, h) / 2);
  if (radius <= 0) return Polygon({{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}});
  const int n = std::max(3, Segments(radius) / 4);
  std::vector<Vec2> pts;
  // Ordered from the top right clockwise, to match the arcs below, where corner k starts at -90 +
  // 90 * k degrees.
  const Vec2 corners[] = {{x + w - radius, y + radius},
                          {x + w - radius, y + h - radius},
                          {x + radius, y + h - radius},
                          {x + radius, y + radius}};
  for (int k = 0; k < 4; ++k)
    for (int i = 0; i <= n; ++i) {
      const float a = (-90.0f + 90.0f * k + 90.0f * i / n) * std::numbers::pi_v<float> / 180;
      pts.push_back({corners[k].x + radius * std::cos(a), corners[k].y + radius * std::sin(a)});
    }
  return Polygon(std::move(pts));
}

// One rectangle per segment and one disc per point, which gives round joins and ends. A single
// point becomes a dot and an empty list an empty path.
Path Stroke(const std::vector<Vec2>& points, float width, bool closed) {
  Path out;
  const float h = width / 2;
  const size_t n = points.size();
  // The inner test keeps n - 1 from wrapping around to a huge unsigned number when there are no
  // points.
  const size_t segments = closed ? n : (n ? n - 1 : 0);
  for (size_t i = 0; i < segments; ++i) {
    const Vec2 a = points[i], b = points[(i + 1) % n];
    const float dx = b.x - a.x, dy = b.y - a.y, len = std::hypot(dx, dy);
    // Repeated points have no direction and would divide by zero; their discs still cover the
    // spot.
    if (len <= 0) continue;
    const Vec2 nrm{-dy / len * h, dx / len * h};
    out.Add({a + nrm, b + nrm, b - nrm, a - nrm});
  }
  for (Vec2 p : points) out.Add(Circle(p, h));
  // The rectangles come out with negative area and the discs with positive, so without this step
  // their overlaps would cancel.
  return out.Orient();
}

Path Outline(const Path& shape, float width) {
  Path out = shape;
  out.Orient();
  // A stroke is centred on the edge, so twice the width is needed to reach `width` outward; the
  // inner half melts into the shape.
  for (const auto& c : shape.contours) out.Add(Stroke(c, 2 * width, true));
  return out.Orient();
}

Color Paint::At(Vec2 p) const {
  if (!gradient) return from;
  const Vec2 d = end - start;
  const float len2 = d.x * d.x + d.y * d.y;
  // Projects the point onto the line from start to end: a quarter of the way along gives 0.25.
  // When the two ends coincide, the result is the starting colour.
  const float t = len2 > 0 ? ((p.x - start.x) * d.x + (p.y - start.y) * d.y) / len2 : 0;
  return Mix(from, to, std::clamp(t, 0.0f, 1.0f));
}

Raster::Raster(int width, int height, Color background) {
  image_.width = std::max(1, width);
  image_.height = std::max(1, height);
  image_.pixels.assign(static_cast<size_t>(image_.width) * image_.height, ToArgb(background));
}

// Replaces whole rows, alpha included, rather than blending over what is there.
void Raster::VerticalGradient(Color top, Color bottom) {
  for (int y = 0; y < image_.height; ++y) {
    const uint32_t c =
        ToArgb(Mix(top, bottom, image_.height > 1 ? y / float(image_.height - 1) : 0));
    std::fill_n(image_.pixels.begin() + static_cast<ptrdiff_t>(y) * image_.width, image_.width, c);
  }
}

// "Over" compositing of a colour onto a pixel, at the given coverage.
void Raster::Blend(int x, int y, Color c, float coverage) {
  const float a = std::clamp(c.a * coverage, 0.0f, 1.0f);
  if (a <= 0) return;
  uint32_t& px = image_.pixels[static_cast<size_t>(y) * image_.width + x];
  if (a >= 1) {
    px = ToArgb({c.r, c.g, c.b, 1});
    return;
  }
  const Color d = FromArgb(px);
  const float outA = a + d.a * (1 - a);
  if (outA <= 0) return;
  // Dividing by the resulting alpha keeps the colour unmultiplied: half-opaque red over an empty
  // pixel stays full red with alpha 0.5.
  auto ch = [&](float s, float dst) { return (s * a + dst * d.a * (1 - a)) / outA; };
  px = ToArgb({ch(c.r, d.r), ch(c.g, d.g), ch(c.b, d.b), outA});
}

void Raster::Fill(const Path& path, const Paint& paint) {
  float minX = 1e9f, minY = 1e9f, maxX = -1e9f, maxY = -1e9f;
  // `a` is the upper end, and `dir` remembers which way the contour ran before any swap.
  struct Edge {
    Vec2 a, b;
    int dir;
  };
  std::vector<Edge> edges;
  for (const auto& c : path.contours)
    for (size_t i = 0; i < c.size(); ++i) {
      const Vec2 p = c[i], q = c[(i + 1) % c.size()];
      minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
      minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
      // A level edge crosses no sample line and would divide by zero in the crossing formula.
      if (p.y == q.y) continue;
      edges.push_back(p.y < q.y ? Edge{p, q, 1} : Edge{q, p, -1});
    }
  if (edges.empty()) return;
  const int x0 = std::max(0, static_cast<int>(std::floor(minX)));
  const int x1 = std::min(image_.width, static_cast<int>(std::ceil(maxX)) + 1);
  const int y0 = std::max(0, static_cast<int>(std::floor(minY)));
  const int y1 = std::min(image_.height, static_cast<int>(std::ceil(maxY)) + 1);
  if (x0 >= x1 || y0 >= y1) return;
  std::vector<float> cov(static_cast<size_t>(x1 - x0) + 1);
  std::vector<std::pair<float, int>> xs;
  for (int y = y0; y < y1; ++y) {
    std::fill(cov.begin(), cov.end(), 0.0f);
    bool any = false;
    for (int s = 0; s < kSubRows; ++s) {
      // Samples the middle of each sub-row, at 0.125, 0.375, 0.625 and 0.875 of the pixel.
      const float sy = y + (s + 0.5f) / kSubRows;
      xs.clear();
      // The upper end counts and the lower does not, so a vertex where one edge hands over to the
      // next gives one crossing, not two.
      for (const Edge& e : edges)
        if (sy >= e.a.y && sy < e.b.y)
          xs.push_back({e.a.x + (sy - e.a.y) * (e.b.x - e.a.x) / (e.b.y - e.a.y), e.dir});
      if (xs.size() < 2) continue;
      std::sort(xs.begin(), xs.end());
      int winding = 0;
      for (size_t i = 0; i + 1 < xs.size(); ++i) {
        // Anything but zero is inside. Two overlapping shapes count 1, 2, 1, 0 from left to right
        // and fill as one.
        winding += xs[i].second;
        if (winding == 0) continue;
        // Add the span [l, r) a sub-row's worth, with exact partial pixels at its ends.
        const float l = std::clamp(xs[i].first, float(x0), float(x1)),
                    r = std::clamp(xs[i + 1].first, float(x0), float(x1));
        if (r <= l) continue;
        any = true;
        const int li = static_cast<int>(l), ri = static_cast<int>(r);
        constexpr float w = 1.0f / kSubRows;
        if (li == ri) {
          cov[li - x0] += (r - l) * w;
          continue;
        }
        // A span from 2.25 to 4.5 covers 0.75 of pixel 2, all of pixel 3 and half of pixel 4, each
        // weighted by a quarter.
        cov[li - x0] += (li + 1 - l) * w;
        for (int x = li + 1; x < ri; ++x) cov[x - x0] += w;
        // A span clamped to the right limit ends at x1, where there is no pixel left to add to.
        if (ri < x1) cov[ri - x0] += (r - ri) * w;
      }
    }
    if (!any) continue;
    for (int x = x0; x < x1; ++x) {
      const float c = std::min(1.0f, cov[x - x0]);
      if (c > 0.002f) Blend(x, y, paint.At({x + 0.5f, y + 0.5f}), c);
    }
  }
}

uint32_t ToArgb(Color c) {
  // Adding 0.5 rounds to the nearest step, so 0.5 becomes 128, and the clamp stops a channel
  // spilling into its neighbour's bits.
  auto b = [](float v) { return static_cast<uint32_t>(std::clamp(v, 0.0f, 1.0f) * 255 + 0.5f); };
  return b(c.a) << 24 | b(c.r) << 16 | b(c.g) << 8 | b(c.b);
}

Color FromArgb(uint32_t p) {
  return {((p >> 16) & 0xff) / 255.0f, ((p >> 8) & 0xff) / 255.0f, (p & 0xff) / 255.0f,
          (p >> 24) / 255.0f};
}

// `t` is not limited here, so values outside 0 to 1 go past the end colours. Alpha is mixed too.
Color Mix(Color a, Color b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
          a.a + (b.a - a.a) * t};
}

// Up to 1 darkens, above 1 moves towards white: a channel of 0.5 becomes 0.375 at 0.75 and 0.6 at
// 1.2. From 2 on the result is white, with alpha unchanged.
Color Shade(Color c, float f) {
  if (f <= 1) return {c.r * f, c.g * f, c.b * f, c.a};
  const float t = std::min(1.0f, f - 1);
  return {c.r + (1 - c.r) * t, c.g + (1 - c.g) * t, c.b + (1 - c.b) * t, c.a};
}

}  // namespace arrowsong::art
