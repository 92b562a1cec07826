#pragma once
// Where pictures go on a device's few big textures (pages), so a frame draws from one or two of
// them instead of binding a texture per picture. Shelves of rows, filled left to right; every
// picture keeps a rim of `padding` pixels round it, filled with copies of its own edge pixels
// (Padded), so a filtered read at its edge, or at a cut of a sliced picture, never takes a colour
// from a neighbour. Each page starts with a small white block, so plain fills and ribbons can be
// drawn from the same page as the pictures beside them.

#include <optional>
#include <vector>

#include "platform/core/sprite.hpp"

namespace arrowsong {

class AtlasPacker {
 public:
  static constexpr int kWhiteSize = 4;  // the white block's side, at (padding, padding)

  AtlasPacker(int pageSize, int padding);

  struct Slot {
    int page = 0;
    int x = 0, y = 0;  // the picture's own top-left pixel, inside its rim
  };
  // A place for a `width` x `height` picture on the first page with room, a new page when none
  // has; nullopt when the picture (with its rim) is larger than a page.
  std::optional<Slot> Place(int width, int height);
  // Whether Place would find room without going past `maxPages` pages.
  bool Fits(int width, int height, int maxPages) const;
  int pages() const { return static_cast<int>(pages_.size()); }
  int pageSize() const { return pageSize_; }
  int padding() const { return padding_; }
  // Forgets every place (the pages' pixels are written again as pictures are placed).
  void Clear() { pages_.clear(); }

 private:
  struct Shelf {
    int y, height, used;
  };
  struct Page {
    std::vector<Shelf> shelves;
    int bottom = 0;
  };
  // The shelf that wastes the least height among those tall enough with room left; -1 when a
  // new shelf should be opened (none fits, or the best is far taller than the picture).
  int BestShelf(const Page& page, int w, int h) const;
  std::optional<Slot> PlaceOn(Page& page, int index, int w, int h);

  int pageSize_, padding_;
  std::vector<Page> pages_;
};

// `image` with `padding` pixels round it, each a copy of the nearest edge pixel.
Image32 Padded(const Image32& image, int padding);

}  // namespace arrowsong
