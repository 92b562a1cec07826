/*
 * Converts points between the world and the screen through the orthographic view's half extents,
 * estimates the screen's unsafe edges, and keeps track of the main camera.
 */
#include "platform/core/camera.hpp"

namespace arrowsong {

Insets Screen::SafeInsets() {
  if (reportedSafeInsets) return *reportedSafeInsets;
  const float w = static_cast<float>(width), h = static_cast<float>(height);
  if (w <= 0 || h <= 0) return {};
  // A phone of 9:18 or longer: the cut-out takes about a tenth of the short side, the home bar
  // half that.
  constexpr float kLong = 2.0f, kCutOut = 0.1f, kHomeBar = 0.05f;
  // A 500 x 1000 screen gets 50 pixels at the top and 25 at the bottom; 540 x 960 is under twice
  // as long and gets none.
  if (h >= kLong * w) return {0, kHomeBar * w, 0, kCutOut * w};
  if (w >= kLong * h) return {kCutOut * h, kHomeBar * h, kCutOut * h, 0};
  return {};
}

Camera* Camera::main() { return main_.get(); }

void Camera::OnEnable() {
  // The first camera enabled stays main until it is destroyed; later ones do not replace it.
  if (!main_) main_ = Ref<Camera>(this);
}

void Camera::OnDestroy() {
  if (main_.get() == this) main_ = nullptr;
}

Vec3 Camera::ViewportToWorldPoint(Vec3 v) const {
  const Vec3 c = transform().position();
  const float halfH = orthographicSize, halfW = orthographicSize * aspect();
  return {c.x + (v.x * 2 - 1) * halfW, c.y + (v.y * 2 - 1) * halfH, c.z + v.z};
}

Vec3 Camera::ScreenToWorldPoint(Vec3 s) const {
  return ViewportToWorldPoint({s.x / Screen::width, s.y / Screen::height, s.z});
}

// With size 5 on a screen 960 high, a point 5 units above the camera lands at y 960.
Vec3 Camera::WorldToScreenPoint(Vec3 w) const {
  const Vec3 c = transform().position();
  const float halfH = orthographicSize, halfW = orthographicSize * aspect();
  return {((w.x - c.x) / halfW + 1) / 2 * Screen::width,
          ((w.y - c.y) / halfH + 1) / 2 * Screen::height, w.z - c.z};
}

}  // namespace arrowsong
