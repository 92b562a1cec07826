/*
 * Places the rows again only when the set of shown widgets differs from the last pass, which keeps
 * the call made each frame cheap; a widget that merely changes size does not trigger a new layout.
 */
#include "screens/card_stack.hpp"

#include <algorithm>

#include "platform/core/ui.hpp"

namespace arrowsong {

void CardStack::Restack() {
  std::vector<bool> shown;
  for (const auto& row : rows)
    for (const Ref<GameObject>& o : row) shown.push_back(o && o->activeSelf());
  if (shown == shown_) return;
  shown_ = shown;
  float y = top;
  bool any = false;
  for (const auto& row : rows) {
    float height = 0;
    for (const Ref<GameObject>& o : row)
      if (o && o->activeSelf())
        if (auto* rt = o->GetComponent<RectTransform>()) height = std::max(height, rt->sizeDelta.y);
    if (height <= 0) continue;
    if (any) y += gap;
    any = true;
    for (const Ref<GameObject>& o : row)
      if (o && o->activeSelf())
        if (auto* rt = o->GetComponent<RectTransform>()) {
          rt->anchorMin.y = rt->anchorMax.y = 1;
          // Positions are centres measured down from the card's top: with top 80, a 40-unit row
          // sits at -100, and a gap of 8 starts the next at 128.
          rt->anchoredPosition.y = -(y + height / 2);
        }
    y += height;
  }
  // The card hangs from its parent's top edge and grows downwards.
  if (auto* card = GetComponent<RectTransform>()) {
    card->sizeDelta.y = y + bottomMargin;
    card->anchorMin.y = card->anchorMax.y = 1;
    card->anchoredPosition.y = -(cardTop + card->sizeDelta.y / 2);
  }
  if (Canvas* canvas = gameObject()->GetComponentInParent<Canvas>()) canvas->Layout();
}

}  // namespace arrowsong
