/*
 * Doubles the world position of the view's upper right corner, which gives the full size only with
 * the camera centred on the origin.
 */
#include "gameplay/screen_size.hpp"

#include <stdexcept>

#include "platform/core/camera.hpp"

namespace arrowsong {

static Vec3 UpperRight() {
  Camera* cam = Camera::main();
  if (!cam) throw std::logic_error("no main camera to measure the screen with");
  return cam->ViewportToWorldPoint({1, 1, 0});
}

float ScreenSize::GetScreenToWorldWidth() { return 2 * UpperRight().x; }
float ScreenSize::GetScreenToWorldHeight() { return 2 * UpperRight().y; }

}  // namespace arrowsong
