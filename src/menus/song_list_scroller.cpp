/*
 * The wheel, a drag and a focus move all change one scroll offset through ScrollTo, which keeps it
 * between 0 and maxOffset(), and Layout turns it into positions. Update lays the column out again
 * on each call, so cards shown or hidden in between close up or make room.
 */
#include "menus/song_list_scroller.hpp"

#include <algorithm>
#include <cmath>

#include "platform/core/input.hpp"

namespace arrowsong {
namespace {

int ActiveChildren(const Transform& t) {
  int n = 0;
  for (const Transform* c : t.children()) n += c->gameObject()->activeSelf() ? 1 : 0;
  return n;
}

}  // namespace

float SongListScroller::maxOffset() const {
  const auto* viewport = GetComponent<RectTransform>();
  if (!content || !viewport) return 0;
  const int n = ActiveChildren(content->transform());
  // Three cards of 150 with gaps and margins of 16 take 450 + 32 + 32 = 514; the inner max stops
  // an empty column from counting a gap of -1.
  const float column = n * itemHeight + std::max(0, n - 1) * spacing + 2 * margin;
  return std::max(0.0f, column - viewport->RectSize().y);
}

void SongListScroller::ScrollTo(float offset) { offset_ = std::clamp(offset, 0.0f, maxOffset()); }

void SongListScroller::OnPointerDown() {
  dragging_ = true;
  dragStartPointer_ = Input::mousePosition().y;
  dragStartOffset_ = offset_;
}

void SongListScroller::OnPointerUp() { dragging_ = false; }

void SongListScroller::BeginDrag(float fromY) {
  dragging_ = true;
  dragStartPointer_ = fromY;
  dragStartOffset_ = offset_;
}

void SongListScroller::Update() {
  if (const float wheel = Input::mouseScrollDelta(); wheel != 0)
    ScrollTo(offset_ - wheel * wheelStep);
  if (dragging_) {
    // Screen pixels to reference units: the canvas scales its widgets.
    const float scale = std::max(1e-6f, std::abs(transform().lossyScale().y));
    // Measured from the drag's start, not summed per frame, so no rounding builds up; at scale
    // 0.5, 30 pixels move the column 60 units.
    ScrollTo(dragStartOffset_ + (Input::mousePosition().y - dragStartPointer_) / scale);
  } else {
    ScrollTo(offset_);  // the column may have shrunk
  }
  Layout();
}

void SongListScroller::Reveal(const Transform& item) {
  const auto* viewport = GetComponent<RectTransform>();
  if (!content || !viewport) return;
  // The content's child that holds the item, and its place among the shown ones.
  const Transform* row = &item;
  while (row && row->parent() != &content->transform()) row = row->parent();
  // An item outside `content` climbs to a null parent and scrolls nothing.
  if (!row) return;
  int index = 0;
  for (const Transform* child : content->transform().children()) {
    if (child == row) break;
    index += child->gameObject()->activeSelf() ? 1 : 0;
  }
  const float top = margin + index * (itemHeight + spacing);
  const float view = viewport->RectSize().y;
  // In a view of 400 at offset 0, the third card spans 348 to 498, so the offset becomes 498 + 16
  // - 400 = 114.
  if (top - margin < offset_)
    ScrollTo(top - margin);
  else if (top + itemHeight + margin > offset_ + view)
    ScrollTo(top + itemHeight + margin - view);
  Layout();
}

void SongListScroller::Layout() {
  const auto* viewport = GetComponent<RectTransform>();
  if (!content || !viewport) return;
  const float top = viewport->RectSize().y / 2;
  content->transform().localPosition = {0, offset_, 0};
  int i = 0;
  for (Transform* child : content->transform().children()) {
    if (!child->gameObject()->activeSelf()) continue;
    // Measured from the centre, y upwards: in a view of 400 the first card sits at 200 - 16 - 75 =
    // 109.
    child->localPosition = {0, top - margin - itemHeight / 2 - i * (itemHeight + spacing), 0};
    ++i;
  }
}

}  // namespace arrowsong
