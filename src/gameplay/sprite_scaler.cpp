/*
 * Scales x and y alike to the view's world width times offset.
 */
#include "gameplay/sprite_scaler.hpp"

#include "gameplay/screen_size.hpp"

namespace arrowsong {

void SpriteScaler::ScaleScene() {
  const float w = ScreenSize::GetScreenToWorldWidth();
  transform().localScale = {w * offset, w * offset, 1};
}

}  // namespace arrowsong
