// The rasteriser behind every picture: coverage, the non-zero rule, paints and clipping.
#include <gtest/gtest.h>

#include <numbers>

#include "art/glyphs.hpp"
#include "art/raster.hpp"

namespace arrowsong::art {
namespace {

// Tests the rasteriser by measuring the alpha it leaves behind: shapes become a Path, Raster::Fill
// paints it, and the tests read the resulting image. AlphaAt samples one pixel and throws if the
// index is past the pixel data, while TotalAlpha sums the picture. Where expected results can be
// worked out by geometry or blending arithmetic, they are compared with a small tolerance.
float AlphaAt(const Image32& img, int x, int y) {
  return (img.pixels.at(static_cast<size_t>(y) * img.width + x) >> 24) / 255.0f;
}

// A fully covered pixel counts 1 and a half-covered one 0.5, so for an opaque fill the sum is the
// painted area in pixels.
float TotalAlpha(const Image32& img) {
  float sum = 0;
  for (uint32_t p : img.pixels) sum += (p >> 24) / 255.0f;
  return sum;
}

TEST(Raster, CoverageMatchesTheShapesAreaWithSoftEdges) {
  struct Case {
    const char* name;
    Path path;
    float area;
  };
  // The square is 30 by 20 but offset by fractions, so its edges cut through pixels. The round
  // rectangle loses (4 - pi) times the squared radius at its four corners together: 1536 less
  // about 55 is 1481.
  const Case cases[] = {
      {"circle", Circle({32, 32}, 20), std::numbers::pi_v<float> * 400},
      {"offset square",
       Polygon({{10.5f, 10.25f}, {40.5f, 10.25f}, {40.5f, 30.25f}, {10.5f, 30.25f}}), 600},
      {"triangle", Polygon({{4, 60}, {60, 60}, {32, 4}}), 56 * 56 / 2.0f},
      {"round rect", RoundRect(8, 8, 48, 32, 8), 48 * 32 - (4 - std::numbers::pi_v<float>)*64},
  };
  for (const Case& c : cases) {
    Raster r(64, 64);
    r.Fill(c.path, Color::White());
    EXPECT_NEAR(TotalAlpha(r.image()), c.area, c.area * 0.015f) << c.name;
  }
  Raster r(64, 64);
  r.Fill(Circle({32, 32}, 20), Color::White());
  EXPECT_FLOAT_EQ(AlphaAt(r.image(), 32, 32), 1);
  EXPECT_FLOAT_EQ(AlphaAt(r.image(), 2, 2), 0);
  // Anti-aliased: most pixels along the rim (about 2 pi r of them) are partly covered.
  int partial = 0;
  // Counts alpha between about 10 and 90 percent. The rim is some 126 pixels long at radius 20, so
  // hard edges would leave the count far below 60.
  for (uint32_t p : r.image().pixels) partial += (p >> 24) > 25 && (p >> 24) < 230;
  EXPECT_GT(partial, 60);
}

// A stroke is many overlapping pieces: a translucent one must stay evenly translucent where they
// overlap (joins), neither doubled nor cancelled.
TEST(Raster, OverlappingPiecesOfOneShapeUniteUnderTheNonZeroRule) {
  Raster r(64, 64);
  r.Fill(Stroke({{8, 8}, {56, 8}, {56, 56}, {8, 56}}, 8), Color{1, 0, 0, 0.5f});
  // The corner (56, 8) is where two segments overlap. Painting them separately would give 0.75
  // there and an even-odd rule would give 0; a single united shape gives 0.5.
  const float middle = AlphaAt(r.image(), 32, 8), join = AlphaAt(r.image(), 56, 8);
  EXPECT_NEAR(middle, 0.5f, 0.01f);
  EXPECT_NEAR(join, 0.5f, 0.01f);
  EXPECT_FLOAT_EQ(AlphaAt(r.image(), 32, 32), 0) << "an open stroke leaves its inside empty";

  // Two contours turned opposite ways still fill both after Orient.
  Path p = Polygon({{0, 0}, {20, 0}, {20, 20}, {0, 20}});
  // This square runs the opposite way round from the first. Without Orient their windings would
  // cancel to 0 where they overlap, from 10 to 20, and pixel (15, 15) would stay empty.
  p.Add({{10, 10}, {10, 30}, {30, 30}, {30, 10}});
  p.Orient();
  Raster q(32, 32);
  q.Fill(p, Color::White());
  EXPECT_FLOAT_EQ(AlphaAt(q.image(), 15, 15), 1) << "overlap of the two";
}

TEST(Raster, PaintsBlendAndGradientsRunBetweenTheirEnds) {
  Raster r(10, 100, Color::Rgb(0x0000ff));
  r.Fill(Polygon({{0, 0}, {10, 0}, {10, 100}, {0, 100}}),
         Paint::Linear(Color::Rgb(0xff0000), {0, 0}, Color::Rgb(0x00ff00), {0, 100}));
  auto rgb = [&](int y) { return r.image().pixels.at(static_cast<size_t>(y) * 10 + 5) & 0xffffff; };
  // Colour is taken at the pixel's centre: row 0 lies at 0.5 of 100, so red is 99.5 percent of
  // 255, about 254, which is 0xfe and not 0xff.
  EXPECT_EQ(rgb(0) >> 16, 0xfeu) << "red at the start";
  EXPECT_GE((rgb(99) >> 8) & 0xff, 0xfdu) << "green at the end";
  EXPECT_NEAR((rgb(50) >> 16) & 0xff, 127, 3);

  // Half-transparent white over opaque blue lands halfway, and stays opaque.
  Raster b(4, 4, Color::Rgb(0x0000ff));
  b.Fill(Polygon({{0, 0}, {4, 0}, {4, 4}, {0, 4}}), Color{1, 1, 1, 0.5f});
  // Index 5 is pixel (1, 1) of a picture four wide. Red goes from 0 halfway to 255, about 128,
  // while blue is full in both colours and stays at 255.
  const uint32_t px = b.image().pixels[5];
  EXPECT_EQ(px >> 24, 0xffu);
  EXPECT_NEAR((px >> 16) & 0xff, 128, 2);
  EXPECT_EQ(px & 0xff, 0xffu);
}

TEST(Raster, ShapesBeyondThePictureAreClipped) {
  Raster r(16, 16);
  r.Fill(Circle({8, 8}, 1000), Color::White());
  // The circle covers the whole picture, so the sum is exactly 16 times 16.
  EXPECT_FLOAT_EQ(TotalAlpha(r.image()), 256);
  Raster s(16, 16);
  // One shape lies wholly beyond the top left, the next beyond the bottom right, and the last has
  // no contours. None may leave a mark.
  s.Fill(Polygon({{-50, -50}, {-10, -50}, {-10, -10}}), Color::White());
  s.Fill(Polygon({{100, 100}, {200, 100}, {200, 200}}), Color::White());
  s.Fill(Path{}, Color::White());
  EXPECT_FLOAT_EQ(TotalAlpha(s.image()), 0);
}

TEST(Glyphs, WordsAreLaidOutAtTheirMeasuredWidth) {
  for (std::string_view word : {"PERFECT", "GOOD", "BAD", "A1", "ARROWSONG"}) {
    Raster r(600, 80);
    const float height = 48, weight = 6;
    r.Fill(Lettering(word, {10, 16}, height, weight), Color::White());
    // Starting from an inverted range means that a word which draws nothing gives -601 and fails
    // the width check.
    int minX = 600, maxX = -1;
    for (int y = 0; y < 80; ++y)
      for (int x = 0; x < 600; ++x)
        if (AlphaAt(r.image(), x, y) > 0.5f) minX = std::min(minX, x), maxX = std::max(maxX, x);
    // The allowance is 7 pixels: the pen's weight of 6, plus one for rounding to whole pixels.
    EXPECT_NEAR(maxX - minX, LetteringWidth(word, height), weight + 1) << word;
  }
}

}  // namespace
}  // namespace arrowsong::art
