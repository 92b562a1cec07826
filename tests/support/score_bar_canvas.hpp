#pragma once
// The screen layer that the frame tests and the render benchmark draw over a playfield: a canvas
// with the score bar (back and fill) near the bottom edge.

#include "art/art.hpp"
#include "platform/core/object.hpp"
#include "platform/core/ui.hpp"

namespace arrowsong {

// The canvas, with its bar filled to `value` (0..1).
inline GameObject* MakeScoreBarCanvas(float value) {
  GameObject* canvas = GameObject::Create("Canvas");
  canvas->AddComponent<RectTransform>();
  canvas->AddComponent<Canvas>();
  GameObject* bar = GameObject::Create("Bar", &canvas->transform);
  bar->AddComponent<RectTransform>()->At({0.5f, 0}, {0, 60}, {400, 24});
  bar->AddComponent<Image>()->sprite = art::BarBack();
  bar->AddComponent<Slider>()->value = value;
  GameObject* fill = GameObject::Create("Fill", &bar->transform);
  fill->AddComponent<RectTransform>()->Stretch();
  fill->AddComponent<Image>()->sprite = art::BarFill();
  return canvas;
}

}  // namespace arrowsong
