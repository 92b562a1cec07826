#pragma once
// Stacks the active children of `content` in a column and scrolls the column inside its viewport
// (the object this component is on) when it is taller: mouse wheel, a drag on the list, or the
// keyboard and pad focus moving to a card out of view.

#include "platform/core/object.hpp"
#include "platform/core/ui.hpp"

namespace arrowsong {

class SongListScroller : public Component, public FocusReveal, public DragScroll {
 public:
  Ref<RectTransform> content;
  float itemHeight = 150;
  float spacing = 16;
  float margin = 16;
  float wheelStep = 120;  // reference units per wheel notch

  // How far the column is scrolled, in reference units from its top; 0 shows the first item.
  float offset() const { return offset_; }
  float maxOffset() const;
  void ScrollTo(float offset);
  // Scrolls the least that shows the whole item holding `item`.
  void Reveal(const Transform& item) override;
  void BeginDrag(float fromY) override;

  void Update() override;
  void OnPointerDown() override;
  void OnPointerUp() override;

 private:
  void Layout();
  float offset_ = 0;
  bool dragging_ = false;
  float dragStartPointer_ = 0, dragStartOffset_ = 0;
};

}  // namespace arrowsong
