#pragma once
// Keeps a sprite in proportion to the screen's world width, every frame.

#include "platform/core/object.hpp"

namespace arrowsong {

class SpriteScaler : public Component {
 public:
  float offset = 1;

  void Start() override { ScaleScene(); }
  void Update() override { ScaleScene(); }
  void ScaleScene();
};

}  // namespace arrowsong
