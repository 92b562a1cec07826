#include "platform/core/draw_cull.hpp"

#include <algorithm>
#include <cmath>

namespace arrowsong {
namespace {

using Kind = DrawCommand::Kind;

// Covers beyond these many are not kept: a frame's big opaque layers come first among them.
constexpr size_t kMaxCovers = 256;

bool Empty(const PixelRect& r) { return r.width <= 0 || r.height <= 0; }

PixelRect Intersect(const PixelRect& a, const PixelRect& b) {
  const int x = std::max(a.x, b.x), y = std::max(a.y, b.y);
  const int right = std::min(a.x + a.width, b.x + b.width);
  const int bottom = std::min(a.y + a.height, b.y + b.height);
  return {x, y, std::max(0, right - x), std::max(0, bottom - y)};
}

bool Inside(const PixelRect& inner, const PixelRect& outer) {
  if (Empty(inner)) return true;
  return !Empty(outer) && inner.x >= outer.x && inner.y >= outer.y &&
         inner.x + inner.width <= outer.x + outer.width &&
         inner.y + inner.height <= outer.y + outer.height;
}

int64_t Area(const PixelRect& r) { return Empty(r) ? 0 : static_cast<int64_t>(r.width) * r.height; }

// The whole pixels a span [lo, hi) reaches into, `margin` more each side; hi below lo is turned.
PixelRect Reach(float x0, float y0, float x1, float y1, int margin) {
  if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1))
    return {0, 0, 0, 0};
  // Far beyond any screen: kept in range of an int.
  auto clampf = [](float v) { return std::clamp(v, -1e8f, 1e8f); };
  const float lx = clampf(std::min(x0, x1)), hx = clampf(std::max(x0, x1));
  const float ly = clampf(std::min(y0, y1)), hy = clampf(std::max(y0, y1));
  const int x = static_cast<int>(std::floor(lx)) - margin;
  const int y = static_cast<int>(std::floor(ly)) - margin;
  return {x, y, static_cast<int>(std::ceil(hx)) + margin - x,
          static_cast<int>(std::ceil(hy)) + margin - y};
}

// A rectangle turned `degrees` clockwise about `pivot`: the box round its corners.
PixelRect TurnedReach(const Rect& r, float degrees, Vec2 pivot, int margin) {
  const float a = degrees * 3.14159265f / 180, cs = std::cos(a), sn = std::sin(a);
  const Vec2 corners[4] = {
      {r.x, r.y}, {r.x + r.width, r.y}, {r.x + r.width, r.y + r.height}, {r.x, r.y + r.height}};
  float lx = 1e30f, ly = 1e30f, hx = -1e30f, hy = -1e30f;
  for (const Vec2& p : corners) {
    const float dx = p.x - pivot.x, dy = p.y - pivot.y;
    const float x = pivot.x + dx * cs - dy * sn, y = pivot.y + dx * sn + dy * cs;
    lx = std::min(lx, x), hx = std::max(hx, x), ly = std::min(ly, y), hy = std::max(hy, y);
  }
  return Reach(lx, ly, hx, hy, margin);
}

// The pixels a command may paint, before its cut; `margin` round the shapes it draws.
PixelRect Bounds(const DrawCommand& c, const PixelRect& screen, int margin) {
  switch (c.kind) {
    case Kind::Fill:
    case Kind::Sprite:
    case Kind::Image: {
      if (c.angle == 0)
        return Reach(c.rect.x, c.rect.y, c.rect.x + c.rect.width, c.rect.y + c.rect.height, margin);
      const Vec2 pivot = c.kind == Kind::Sprite
                             ? Vec2{c.rect.x + c.rect.width / 2, c.rect.y + c.rect.height / 2}
                             : Vec2{c.rect.x + c.pivot.x, c.rect.y + c.pivot.y};
      return TurnedReach(c.rect, c.angle, pivot, margin);
    }
    case Kind::Trail: {
      if (c.ribbon.empty() && c.cap.empty()) return {0, 0, 0, 0};
      float lx = 1e30f, ly = 1e30f, hx = -1e30f, hy = -1e30f;
      auto add = [&](Vec2 p) {
        lx = std::min(lx, p.x), hx = std::max(hx, p.x), ly = std::min(ly, p.y),
        hy = std::max(hy, p.y);
      };
      for (const TrailVertex& v : c.ribbon) add(v.at);
      for (const Vec2& p : c.cap) add(p);
      return Reach(lx, ly, hx, hy, margin);
    }
    // The back end fits the words; they may spill out of their box, never off their cut.
    case Kind::Text: return screen;
    default: return {0, 0, 0, 0};
  }
}

// Whether a command paints nothing at all.
bool PaintsNothing(const DrawCommand& c) {
  if (c.kind != Kind::Trail) return c.color.a <= 0;
  const bool capShows = !c.cap.empty() && c.color.a > 0;
  return !capShows && std::none_of(c.ribbon.begin(), c.ribbon.end(),
                                   [](const TrailVertex& v) { return v.color.a > 0; });
}

}  // namespace

PixelRect SurelyFilled(const Rect& r) {
  if (!(r.width > 0 && r.height > 0) || !std::isfinite(r.x) || !std::isfinite(r.y) ||
      !std::isfinite(r.width) || !std::isfinite(r.height) || std::abs(r.x) > 1e8f ||
      std::abs(r.y) > 1e8f || r.width > 1e8f || r.height > 1e8f)
    return {0, 0, 0, 0};
  // Wholly covered: from the first whole pixel at or after the edge to the last before the
  // far edge. SDL's software renderer truncates the corner and the size apart.
  auto span = [](float at, float size, int& lo, int& hi) {
    const int cut = static_cast<int>(at);
    lo = std::max(static_cast<int>(std::ceil(at)), cut);
    hi = std::min(static_cast<int>(std::floor(at + size)), cut + static_cast<int>(size));
  };
  int x0, x1, y0, y1;
  span(r.x, r.width, x0, x1);
  span(r.y, r.height, y0, y1);
  return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

PixelRect MayTouch(const Rect& r) { return Reach(r.x, r.y, r.x + r.width, r.y + r.height, 1); }

DrawStats CullHidden(std::span<const DrawCommand> frame, int screenWidth, int screenHeight,
                     std::vector<bool>& keep) {
  DrawStats stats;
  const PixelRect screen{0, 0, screenWidth, screenHeight};
  stats.screenPixels = Area(screen);
  keep.assign(frame.size(), true);

  // The cut each command is drawn under, walking forward.
  std::vector<PixelRect> cut(frame.size(), screen);
  PixelRect current = screen;
  for (size_t i = 0; i < frame.size(); ++i) {
    const DrawCommand& c = frame[i];
    if (c.kind == Kind::PushClip || c.kind == Kind::PopClip)
      current = c.clipped ? Intersect(c.clip, screen) : screen;
    cut[i] = current;
  }

  // Back to front: what the later opaque draws cover hides what comes before them.
  std::vector<PixelRect> covers;
  for (size_t i = frame.size(); i-- > 0;) {
    const DrawCommand& c = frame[i];
    if (c.kind == Kind::Clear || c.kind == Kind::PushClip || c.kind == Kind::PopClip) continue;
    ++stats.commands;
    const PixelRect touched = Intersect(Bounds(c, screen, 1), cut[i]);
    // Counted by its box, a text; by the shape it draws, anything else.
    const PixelRect painted = Intersect(
        c.kind == Kind::Text
            ? Reach(c.rect.x, c.rect.y, c.rect.x + c.rect.width, c.rect.y + c.rect.height, 0)
            : Bounds(c, screen, 0),
        cut[i]);
    bool hidden = Empty(touched) || PaintsNothing(c);
    for (size_t k = 0; !hidden && k < covers.size(); ++k) hidden = Inside(touched, covers[k]);
    if (hidden) {
      keep[i] = false;
      ++stats.culled;
      stats.culledPixels += Area(painted);
      continue;
    }
    const bool occludes = c.opaque && c.angle == 0 &&
                          (c.kind == Kind::Fill || c.kind == Kind::Sprite || c.kind == Kind::Image);
    (occludes ? stats.opaquePixels : stats.blendedPixels) += Area(painted);
    if (!occludes) continue;
    const PixelRect filled = Intersect(SurelyFilled(c.rect), cut[i]);
    if (Empty(filled) || covers.size() >= kMaxCovers) continue;
    if (std::any_of(covers.begin(), covers.end(),
                    [&](const PixelRect& r) { return Inside(filled, r); }))
      continue;
    covers.push_back(filled);
  }
  return stats;
}

}  // namespace arrowsong
