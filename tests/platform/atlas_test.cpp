// Pictures on shared pages: places never overlap (rims included), stay on the page, leave the
// white block alone, and a page is opened only when the others are full; a rim repeats the
// picture's edge pixels, so a filtered read past an edge finds the edge's own colour.

#include "platform/core/atlas.hpp"

#include <gtest/gtest.h>

#include <random>

namespace arrowsong {
namespace {

struct Box {
  int page, x0, y0, x1, y1;  // with the rim, half-open
};

TEST(AtlasPacker, PlacesNeverOverlapAndStayOnTheirPage) {
  constexpr int kPage = 256, kPad = 2;
  AtlasPacker packer(kPage, kPad);
  std::mt19937 random(7);
  std::uniform_int_distribution<int> side(1, 90);
  std::vector<Box> boxes;
  for (int i = 0; i < 300; ++i) {
    const int w = side(random), h = side(random) / (i % 3 + 1) + 1;
    const auto slot = packer.Place(w, h);
    ASSERT_TRUE(slot) << w << "x" << h;
    const Box b{slot->page, slot->x - kPad, slot->y - kPad, slot->x + w + kPad, slot->y + h + kPad};
    EXPECT_GE(b.x0, 0);
    EXPECT_GE(b.y0, 0);
    EXPECT_LE(b.x1, kPage);
    EXPECT_LE(b.y1, kPage);
    const int white = AtlasPacker::kWhiteSize + 2 * kPad;
    EXPECT_FALSE(b.x0 < white && b.y0 < white) << "over the white block of page " << b.page;
    for (const Box& o : boxes)
      if (o.page == b.page)
        ASSERT_FALSE(b.x0 < o.x1 && o.x0 < b.x1 && b.y0 < o.y1 && o.y0 < b.y1)
            << "picture " << i << " overlaps another on page " << b.page;
    boxes.push_back(b);
  }
  EXPECT_GT(packer.pages(), 1);
  // Shelves fill a page well: the pictures' area is most of the pages they took.
  long area = 0;
  for (const Box& b : boxes) area += static_cast<long>(b.x1 - b.x0) * (b.y1 - b.y0);
  EXPECT_GT(static_cast<double>(area) / (static_cast<double>(kPage) * kPage * packer.pages()), 0.6);
}

TEST(AtlasPacker, OpensAPageOnlyWhenTheOthersAreFullAndRefusesWhatNoPageHolds) {
  AtlasPacker packer(64, 1);
  ASSERT_TRUE(packer.Place(30, 30));
  EXPECT_EQ(packer.pages(), 1);
  EXPECT_TRUE(packer.Place(20, 20));
  EXPECT_EQ(packer.pages(), 1);  // beside the first
  EXPECT_TRUE(packer.Fits(60, 20, 1));
  const auto big = packer.Place(60, 30);  // no room left on the first page
  ASSERT_TRUE(big);
  EXPECT_EQ(big->page, 1);
  EXPECT_FALSE(packer.Fits(62, 40, 2));
  EXPECT_TRUE(packer.Fits(62, 40, 3));
  EXPECT_FALSE(packer.Place(63, 10)) << "wider than a page with its rim";
  EXPECT_FALSE(packer.Place(0, 10));
  packer.Clear();
  EXPECT_EQ(packer.pages(), 0);
  const auto again = packer.Place(30, 30);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->page, 0);
}

TEST(AtlasPadded, TheRimRepeatsTheNearestEdgePixel) {
  Image32 img;
  img.width = 3;
  img.height = 2;
  img.pixels = {1, 2, 3, 4, 5, 6};
  const Image32 p = Padded(img, 2);
  ASSERT_EQ(p.width, 7);
  ASSERT_EQ(p.height, 6);
  auto at = [&](int x, int y) { return p.pixels[static_cast<size_t>(y) * p.width + x]; };
  EXPECT_EQ(at(2, 2), 1u);  // the picture itself, inside the rim
  EXPECT_EQ(at(4, 3), 6u);
  EXPECT_EQ(at(0, 0), 1u);  // corners take the corner pixel
  EXPECT_EQ(at(6, 5), 6u);
  EXPECT_EQ(at(3, 0), 2u);  // above the top row: the top row
  EXPECT_EQ(at(6, 2), 3u);  // right of the right column: the right column
  EXPECT_EQ(at(3, 5), 5u);  // below the bottom row: the bottom row
}

}  // namespace
}  // namespace arrowsong
