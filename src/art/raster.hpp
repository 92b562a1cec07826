#pragma once
// A small anti-aliased vector rasteriser: the art is drawn by code into Image32 pictures once, then
// handed to the renderer as ordinary sprites. Coordinates are pixels, y down, (0,0) the top-left
// corner of the picture.

#include <cstdint>
#include <vector>

#include "platform/core/math.hpp"
#include "platform/core/sprite.hpp"

namespace arrowsong::art {

// One or more closed contours, filled with the non-zero rule (so overlapping contours of the same
// direction merge into one shape).
struct Path {
  std::vector<std::vector<Vec2>> contours;
  Path& Add(std::vector<Vec2> contour);
  Path& Add(const Path& other);
  // Every contour turned the same way, so the pieces of a stroke unite instead of cancelling.
  Path& Orient();
  Path Transformed(Vec2 origin, float degrees, float scale = 1, Vec2 offset = {}) const;
};

Path Polygon(std::vector<Vec2> points);
Path Circle(Vec2 centre, float radius);
Path Ellipse(Vec2 centre, float rx, float ry);
Path RoundRect(float x, float y, float w, float h, float radius);
// A thick line through the points with round joins and ends.
Path Stroke(const std::vector<Vec2>& points, float width, bool closed = false);
// The outline of a contour grown by `width` (for dark borders behind a shape).
Path Outline(const Path& shape, float width);

// What a shape is filled with: one colour or a linear gradient between two points.
struct Paint {
  Color from = Color::White(), to = Color::White();
  Vec2 start, end;
  bool gradient = false;
  static Paint Solid(Color c) { return {c, c, {}, {}, false}; }
  static Paint Linear(Color a, Vec2 p0, Color b, Vec2 p1) { return {a, b, p0, p1, true}; }
  Color At(Vec2 p) const;
};

class Raster {
 public:
  Raster(int width, int height, Color background = Color::Clear());
  void Fill(const Path& path, const Paint& paint);
  void Fill(const Path& path, Color color) { Fill(path, Paint::Solid(color)); }
  // Fills the whole picture top to bottom.
  void VerticalGradient(Color top, Color bottom);
  Image32 Take() { return std::move(image_); }
  const Image32& image() const { return image_; }

 private:
  void Blend(int x, int y, Color c, float coverage);
  Image32 image_;
};

uint32_t ToArgb(Color c);
Color FromArgb(uint32_t argb);
Color Mix(Color a, Color b, float t);
Color Shade(Color c, float factor);  // <1 darker, >1 lighter (towards white)

}  // namespace arrowsong::art
