#pragma once
// On a card: rows of widgets laid out top to bottom under a fixed head, each row as tall as its
// tallest shown widget. A row whose widgets are all hidden takes no room, and the card ends a
// margin under the last row shown, so hiding a control (a claimed reward) leaves no hole.

#include <vector>

#include "platform/core/object.hpp"

namespace arrowsong {

class CardStack : public Component {
 public:
  // The card's top, down from its parent's top; where the first row starts, down from the card's
  // top; the room between rows and under the last.
  float cardTop = 0, top = 0, gap = 8, bottomMargin = 24;
  std::vector<std::vector<Ref<GameObject>>> rows;

  void OnEnable() override { Restack(); }
  void Update() override { Restack(); }
  // Places the rows and sizes the card now; lays the canvas out again when anything moved.
  void Restack();
  void RemapReferences(const CloneMap& map) override {
    for (auto& row : rows)
      for (Ref<GameObject>& o : row) map.Remap(o);
  }

 private:
  std::vector<bool> shown_;
};

}  // namespace arrowsong
