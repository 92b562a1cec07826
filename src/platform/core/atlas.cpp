/*
 * Packs padded pictures into pages by shelves and builds their padded pixels. Place tries the
 * pages in order, and PlaceOn uses the shelf BestShelf picks or opens a new one at the page's
 * bottom. Shelves fill rightwards and pages downwards, so a slot handed out is not reused before
 * Clear.
 */
#include "platform/core/atlas.hpp"

#include <algorithm>

namespace arrowsong {

AtlasPacker::AtlasPacker(int pageSize, int padding) : pageSize_(pageSize), padding_(padding) {}

int AtlasPacker::BestShelf(const Page& page, int w, int h) const {
  int best = -1;
  for (size_t i = 0; i < page.shelves.size(); ++i) {
    const Shelf& s = page.shelves[i];
    if (s.height >= h && s.used + w <= pageSize_ &&
        (best < 0 || s.height < page.shelves[best].height))
      best = static_cast<int>(i);
  }
  // A shelf far taller than the picture would waste most of a row: open a fitting one instead
  // while the page has room for it.
  if (best >= 0 && page.shelves[best].height > 2 * h && page.bottom + h <= pageSize_) return -1;
  return best;
}

std::optional<AtlasPacker::Slot> AtlasPacker::PlaceOn(Page& page, int index, int w, int h) {
  int best = BestShelf(page, w, h);
  if (best < 0) {
    if (page.bottom + h > pageSize_) return std::nullopt;
    page.shelves.push_back({page.bottom, h, 0});
    page.bottom += h;
    best = static_cast<int>(page.shelves.size()) - 1;
  }
  Shelf& shelf = page.shelves[best];
  // The cell taken on the shelf includes the rim, while the slot names the picture's own first
  // pixel, hence the padding on both axes.
  const Slot slot{index, shelf.used + padding_, shelf.y + padding_};
  shelf.used += w;
  return slot;
}

bool AtlasPacker::Fits(int width, int height, int maxPages) const {
  const int w = width + 2 * padding_, h = height + 2 * padding_;
  if (w > pageSize_ || h > pageSize_) return true;  // placed on a texture of its own
  if (pages() < maxPages) return true;
  // The same two ways PlaceOn finds room, tested without reserving anything.
  for (const Page& page : pages_)
    if (BestShelf(page, w, h) >= 0 || page.bottom + h <= pageSize_) return true;
  return false;
}

std::optional<AtlasPacker::Slot> AtlasPacker::Place(int width, int height) {
  const int w = width + 2 * padding_, h = height + 2 * padding_;
  if (width <= 0 || height <= 0 || w > pageSize_ || h > pageSize_) return std::nullopt;
  for (size_t i = 0; i < pages_.size(); ++i)
    if (auto slot = PlaceOn(pages_[i], static_cast<int>(i), w, h)) return slot;
  pages_.emplace_back();
  Page& page = pages_.back();
  const int white = kWhiteSize + 2 * padding_;
  // Placed first, so the block has the same spot on each page. With padding 2 it takes an 8 x 8
  // cell; a 10 x 10 picture then needs a shelf 14 high, opened at y 8, and gets the slot (2, 10).
  PlaceOn(page, static_cast<int>(pages_.size() - 1), white, white);
  return PlaceOn(page, static_cast<int>(pages_.size() - 1), w, h);
}

Image32 Padded(const Image32& image, int padding) {
  Image32 out;
  out.width = image.width + 2 * padding;
  out.height = image.height + 2 * padding;
  out.pixels.resize(static_cast<size_t>(out.width) * out.height);
  // An empty picture has no edge pixel to copy, and the clamp below would get an upper bound of
  // -1.
  if (image.width <= 0 || image.height <= 0) return out;
  for (int y = 0; y < out.height; ++y) {
    // With padding 2 and height 10, rows 0 to 2 read source row 0 and rows 11 to 13 read row 9.
    const int sy = std::clamp(y - padding, 0, image.height - 1);
    const uint32_t* row = image.pixels.data() + static_cast<size_t>(sy) * image.width;
    uint32_t* to = out.pixels.data() + static_cast<size_t>(y) * out.width;
    std::fill(to, to + padding, row[0]);
    std::copy(row, row + image.width, to + padding);
    std::fill(to + padding + image.width, to + out.width, row[image.width - 1]);
  }
  return out;
}

}  // namespace arrowsong
