/*
 * Converts points between world, viewport and pixel coordinates for an orthographic view, and
 * keeps the first camera enabled as the main one until it is destroyed.
 */
#include "platform/core/camera.hpp"

namespace arrowsong {

Camera* Camera::main() { return main_.get(); }

void Camera::OnEnable() {
  if (!main_) main_ = Ref<Camera>(this);
}

void Camera::OnDestroy() {
  if (main_.get() == this) main_ = nullptr;
}

Vec3 Camera::ViewportToWorldPoint(Vec3 v) const {
  const Vec3 c = transform().position();
  const float halfH = orthographicSize, halfW = orthographicSize * aspect();
  // Maps 0..1 to -1..1 around the camera: with orthographicSize 5, v.y = 0.75 lies 2.5 units above
  // the centre.
  return {c.x + (v.x * 2 - 1) * halfW, c.y + (v.y * 2 - 1) * halfH, c.z + v.z};
}

Vec3 Camera::ScreenToWorldPoint(Vec3 s) const {
  return ViewportToWorldPoint({s.x / Screen::width, s.y / Screen::height, s.z});
}

Vec3 Camera::WorldToScreenPoint(Vec3 w) const {
  const Vec3 c = transform().position();
  const float halfH = orthographicSize, halfW = orthographicSize * aspect();
  return {((w.x - c.x) / halfW + 1) / 2 * Screen::width,
          ((w.y - c.y) / halfH + 1) / 2 * Screen::height, w.z - c.z};
}

}  // namespace arrowsong
