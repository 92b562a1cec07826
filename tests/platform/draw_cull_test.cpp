// Which draws of a frame can go without a pixel changing: those a later opaque draw covers
// wholly (never one it covers in part, nor one under a see-through draw, nor one a clipped
// cover leaves showing), those cut away or off the screen, and those that paint nothing. And
// where the pixels of a frame go.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/draw_cull.hpp"

namespace arrowsong {
namespace {

using Kind = DrawCommand::Kind;
// The tests' whole screen. It is small enough that literal rectangles can overhang it: a picture
// at x -90 and 80 wide ends at -10, and one at y 130 starts below the last row.
constexpr int kW = 200, kH = 100;

DrawCommand Clear() {
  DrawCommand c;
  c.kind = Kind::Clear;
  return c;
}
// Opacity needs both the flag and full alpha, so asking for an opaque picture at alpha 0.99 gives
// one that blends and may hide nothing.
DrawCommand Picture(Rect r, bool opaque = false, float alpha = 1) {
  DrawCommand c;
  c.kind = Kind::Image;
  c.texture = 1;
  c.rect = r;
  c.color = {1, 1, 1, alpha};
  c.opaque = opaque && alpha >= 1;
  c.source = {0, 0, 8, 8};
  return c;
}
// A fill has no pixels of its own, so its alpha alone decides whether it can serve as a cover.
DrawCommand Fill(Rect r, float alpha = 1) {
  DrawCommand c;
  c.kind = Kind::Fill;
  c.rect = r;
  c.color = {0.5f, 0.2f, 0.1f, alpha};
  c.opaque = alpha >= 1;
  return c;
}
// The pivot is measured from the rectangle's own corner, not from the screen's: an 80x20 picture
// at (60, 40) gets pivot (40, 10) and turns about (100, 50).
DrawCommand Turned(DrawCommand c, float degrees) {
  c.angle = degrees;
  c.pivot = {c.rect.width / 2, c.rect.height / 2};
  return c;
}
DrawCommand Push(PixelRect cut) {
  DrawCommand c;
  c.kind = Kind::PushClip;
  c.clip = cut;
  c.clipped = true;
  return c;
}
// Names no outer cut to go back to. In these frames whatever is drawn after a Pop lies outside
// every cut.
DrawCommand Pop() {
  DrawCommand c;
  c.kind = Kind::PopClip;
  return c;
}
// The command holds only a pointer to its text, so the string is static and outlives every frame
// built here.
DrawCommand Words(Rect r) {
  static const std::string words = "SCORE 120";
  DrawCommand c;
  c.kind = Kind::Text;
  c.text = &words;
  c.rect = r;
  c.pixels = 12;
  return c;
}

const Rect kScreen{0, 0, kW, kH};

// One frame and its verdicts: keep has a flag for each command in order, with Clear, Push and Pop
// counted too. Those three stay true even when everything inside the cut is dropped.
struct Case {
  const char* what;
  std::vector<DrawCommand> frame;
  std::vector<bool> keep;
};

TEST(CullHidden, DropsExactlyTheDrawsNothingShows) {
  // The turned picture spans about 35.4 each way from (100, 50), since (40 + 10) * 0.707 = 35.4. A
  // fill over x 70 to 130 therefore misses its corners, while one over 40 to 160 and the full
  // height holds them. Words have no such bound: only a cover over the whole screen, or over the
  // cut they are drawn in, can drop them.
  const std::vector<Case> cases = {
      {"covered by a later opaque picture",
       {Clear(), Picture({20, 20, 40, 30}), Picture(kScreen, true)},
       {true, false, true}},
      {"covered by a later opaque fill",
       {Picture({20, 20, 40, 30}), Fill({10, 10, 60, 50})},
       {false, true}},
      {"partly covered",
       {Picture({20, 20, 40, 30}), Picture({30, 0, 200, 100}, true)},
       {true, true}},
      {"a see-through picture on top",
       {Picture({20, 20, 40, 30}), Picture(kScreen, false)},
       {true, true}},
      {"an opaque picture faded on top",
       {Picture({20, 20, 40, 30}), Picture(kScreen, true, 0.99f)},
       {true, true}},
      {"a see-through fill on top", {Picture({20, 20, 40, 30}), Fill(kScreen, 0.5f)}, {true, true}},
      {"covered only by what comes before it",
       {Picture(kScreen, true), Picture({20, 20, 40, 30})},
       {true, true}},
      {"covered, but the cover is cut to a part of it",
       {Picture({20, 20, 40, 30}), Push({0, 0, 40, 100}), Picture(kScreen, true), Pop()},
       {true, true, true, true}},
      {"under a cut that the cover hides",
       {Push({20, 20, 10, 10}), Picture(kScreen), Pop(), Fill({15, 15, 20, 20})},
       {true, false, true, true}},
      {"cut away entirely",
       {Push({-2, -2, 1, 1}), Fill({10, 10, 50, 50}, 0.5f), Pop()},
       {true, false, true}},
      {"off the screen", {Picture({-90, 10, 80, 50}), Picture({10, 130, 50, 50})}, {false, false}},
      {"painting nothing",
       {Picture({10, 10, 50, 50}, false, 0), Fill({10, 10, 50, 50}, 0)},
       {false, false}},
      // The cover fills pixels 1 to 100; the picture may touch one pixel round its own edges.
      {"a fractional cover that leaves an edge pixel",
       {Picture({1, 1, 99, 50}), Picture({0.5f, 0.5f, 100, 60}, true)},
       {true, true}},
      {"a fractional cover wide enough",
       {Picture({2, 2, 97, 50}), Picture({0.5f, 0.5f, 100, 60}, true)},
       {false, true}},
      {"a turned cover hides nothing",
       {Picture({20, 20, 40, 30}), Turned(Picture({-50, -50, 300, 200}, true), 10)},
       {true, true}},
      {"a turned picture reaches its corners",
       {Turned(Picture({60, 40, 80, 20}), 45), Fill({70, 20, 60, 60})},
       {true, true}},
      {"a turned picture wholly under a cover",
       {Turned(Picture({60, 40, 80, 20}), 45), Fill({40, 0, 120, 100})},
       {false, true}},
      {"words may spill out of their box",
       {Words({20, 20, 40, 20}), Fill({0, 0, 100, 100})},
       {true, true}},
      {"words under a full-screen cover", {Words({20, 20, 40, 20}), Fill(kScreen)}, {false, true}},
      {"words in a cut the cover hides",
       {Push({20, 20, 40, 20}), Words({0, 0, 200, 100}), Pop(), Fill({10, 10, 60, 40})},
       {true, false, true, true}},
      {"a cover nested in cuts counts inside them only",
       {Fill({50, 10, 40, 40}, 0.5f), Push({0, 0, 100, 100}), Push({0, 0, 60, 100}), Fill(kScreen),
        Pop(), Pop()},
       {true, true, true, true, true, true}},
  };
  for (const Case& c : cases) {
    std::vector<bool> keep;
    const DrawStats stats = CullHidden(c.frame, kW, kH, keep);
    EXPECT_EQ(keep, c.keep) << c.what;
    int dropped = 0;
    for (bool k : keep) dropped += k ? 0 : 1;
    // The reported count must agree with the flags, whatever the reason a draw was dropped.
    EXPECT_EQ(stats.culled, dropped) << c.what;
  }
}

// The ribbon's vertices span x 40 to 50 and y 40 to 80. The two at y 80 have alpha 0 but still
// count towards the bounds.
TEST(CullHidden, ATrailIsBoundedByItsPoints) {
  const std::vector<TrailVertex> ribbon = {{{40, 40}, {1, 1, 1, 1}},
                                           {{50, 40}, {1, 1, 1, 1}},
                                           {{40, 80}, {1, 1, 1, 0}},
                                           {{50, 80}, {1, 1, 1, 0}}};
  DrawCommand trail;
  trail.kind = Kind::Trail;
  trail.ribbon = ribbon;
  std::vector<bool> keep;
  const std::vector<DrawCommand> under = {trail, Fill({30, 30, 40, 60})};
  CullHidden(under, kW, kH, keep);
  EXPECT_EQ(keep, (std::vector<bool>{false, true}));
  // This cover ends at y 75, five short of the ribbon's end, so the trail must stay.
  const std::vector<DrawCommand> beside = {trail, Fill({30, 30, 40, 45})};
  CullHidden(beside, kW, kH, keep);
  EXPECT_EQ(keep, (std::vector<bool>{true, true})) << "the ribbon reaches below the cover";
  const std::vector<TrailVertex> faded = {{{40, 40}, {1, 1, 1, 0}}, {{50, 40}, {1, 1, 1, 0}}};
  trail.ribbon = faded;
  const std::vector<DrawCommand> clear = {trail};
  // The same vector is passed again after holding two flags, so the call must leave exactly one
  // flag per command of the new frame.
  CullHidden(clear, kW, kH, keep);
  EXPECT_EQ(keep, std::vector<bool>{false}) << "a ribbon faded out paints nothing";
}

TEST(CullHidden, CountsTheOpaqueTheBlendedAndTheDroppedPixels) {
  const std::vector<DrawCommand> frame = {
      Clear(),
      Picture({10, 10, 20, 20}),          // hidden by the backdrop: dropped
      Picture({-10, 0, 220, 100}, true),  // the backdrop, its screen part opaque
      Fill({0, 0, 50, 10}, 0.5f),         // blended
      Push({0, 0, 10, 10}),
      Picture({0, 0, 40, 40}),
      Pop(),  // blended, inside its cut
  };
  std::vector<bool> keep;
  const DrawStats s = CullHidden(frame, kW, kH, keep);
  // Three pictures and the fill. The clear and the two clip commands are not counted, but the
  // dropped picture is.
  EXPECT_EQ(s.commands, 4);
  EXPECT_EQ(s.culled, 1);
  EXPECT_EQ(s.culledPixels, 400);
  // The backdrop is 220 wide but counts only its 200 on the screen. The clear adds nothing here.
  EXPECT_EQ(s.opaquePixels, kW * kH);
  // The half-clear fill gives 50 * 10, and the 40x40 picture only the 10 * 10 inside its cut. The
  // dropped picture's 400 are in neither sum.
  EXPECT_EQ(s.blendedPixels, 500 + 100);
  EXPECT_EQ(s.screenPixels, kW * kH);
  // 20600 pixels painted on a screen of 20000, or 1.03.
  EXPECT_DOUBLE_EQ(s.overdraw(), (kW * kH + 600.0) / (kW * kH));
}

// Every rasteriser fills what SurelyFilled names and touches nothing beyond MayTouch.
TEST(CullHidden, FilledAndTouchedPixelsOfFractionalRectangles) {
  struct Row {
    Rect r;
    PixelRect filled, touched;
  };
  // For x 0.5 and width 10 the span is 0.5 to 10.5. Filled rounds inwards, 1 to 10, so 9 wide;
  // touched rounds outwards and adds a pixel at each side, -1 to 12, so 13 wide. Neither is cut to
  // the screen, hence the negative corners.
  const std::vector<Row> rows = {
      {{0, 0, 10, 5}, {0, 0, 10, 5}, {-1, -1, 12, 7}},
      {{0.5f, 0.5f, 10, 5}, {1, 1, 9, 4}, {-1, -1, 13, 8}},
      // Truncated as SDL's software renderer places it: corner 1, size 1, so pixel 1 only.
      {{1.9f, 0, 1.2f, 1}, {2, 0, 0, 1}, {0, -1, 5, 3}},
      {{-0.5f, -2.5f, 3, 4}, {0, -2, 2, 3}, {-2, -4, 6, 7}},
      {{5, 5, 0, 3}, {0, 0, 0, 0}, {4, 4, 2, 5}},
  };
  for (const Row& row : rows) {
    const PixelRect f = SurelyFilled(row.r), t = MayTouch(row.r);
    // An empty result may come back with any corner or a negative size, so only its emptiness is
    // checked.
    if (row.filled.width == 0 || row.filled.height == 0)
      EXPECT_TRUE(f.width <= 0 || f.height <= 0) << row.r.x << "," << row.r.y;
    else
      EXPECT_EQ(f, row.filled) << row.r.x << "," << row.r.y;
    // Checked exactly even for a rectangle of no width: at x 5 it may still touch pixels 4 and 5.
    EXPECT_EQ(t, row.touched) << row.r.x << "," << row.r.y;
  }
}

}  // namespace
}  // namespace arrowsong
