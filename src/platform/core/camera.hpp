#pragma once
// The orthographic main camera and the screen. Screen points are pixels from the lower-left corner.

#include <optional>

#include "platform/core/object.hpp"

namespace arrowsong {

// How far a screen's edges are taken by the device (a notch, rounded corners, a home bar), in
// pixels: nothing a control may sit under.
struct Insets {
  float left = 0, bottom = 0, right = 0, top = 0;
  friend bool operator==(const Insets&, const Insets&) = default;
};

class Screen {
 public:
  static inline int width = 540;
  static inline int height = 960;
  // What the platform says of its unsafe edges; empty when it cannot tell (the screen's shape
  // then decides, see SafeInsets).
  static inline std::optional<Insets> reportedSafeInsets;
  // The reported insets, else a phone's usual ones for a screen at least twice as long as it is
  // wide (a status bar and camera cut-out at the top, a home bar at the bottom; sideways, both
  // at the sides), else none.
  static Insets SafeInsets();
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
