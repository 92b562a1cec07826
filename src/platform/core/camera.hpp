#pragma once
// The orthographic main camera and the screen. Screen points are pixels from the lower-left corner.

#include "platform/core/object.hpp"

namespace arrowsong {

class Screen {
 public:
  static inline int width = 540;
  static inline int height = 960;
};

class Camera : public Component {
 public:
  static Camera* main();

  float orthographicSize = 5;  // half the view's height in world units
  Color backgroundColor = Color::Black();

  int pixelWidth() const { return Screen::width; }
  int pixelHeight() const { return Screen::height; }
  float aspect() const { return static_cast<float>(Screen::width) / Screen::height; }
  Vec3 forward() const { return {0, 0, 1}; }
  // The z of the result is the camera's z plus the point's z, as a distance along forward.
  Vec3 ScreenToWorldPoint(Vec3 screen) const;
  Vec3 ViewportToWorldPoint(Vec3 viewport) const;
  Vec3 WorldToScreenPoint(Vec3 world) const;
  float PixelsPerUnit() const { return Screen::height / (2 * orthographicSize); }

  void OnEnable() override;
  void OnDestroy() override;

 private:
  static inline Ref<Camera> main_;
};

}  // namespace arrowsong
