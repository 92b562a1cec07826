#pragma once
// Sprites and the components that draw them in the world.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/object.hpp"

namespace arrowsong {

// RGBA pixels, rows from the top.
struct Image32 {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;  // 0xAARRGGBB
};

// A picture. Its pixels are drawn on first use (headless runs never draw them). `border` is the
// width in pixels of the rim a sliced image keeps unstretched (0: the picture has no rim).
class SpriteAsset {
 public:
  SpriteAsset(std::string name, int width, int height, float pixelsPerUnit,
              std::function<Image32()> paint, float border = 0);
  const std::string name;
  const int width, height;
  const float pixelsPerUnit;
  const float border;
  Vec2 size() const { return {width / pixelsPerUnit, height / pixelsPerUnit}; }  // world units
  const Image32& pixels() const;
  uint64_t id() const { return id_; }
  // Whether every pixel is fully opaque (a picture drawn over others then hides them wholly), and
  // whether none shows at all. Painted on first ask; still known once the pixels are let go.
  bool opaque() const { return Coverage() == Cover::Opaque; }
  bool invisible() const { return Coverage() == Cover::None; }
  // Lets the painted pixels go once a device holds its own copy; painted again when asked for.
  void ReleasePixels() const;

 private:
  enum class Cover : uint8_t { Unknown, Opaque, None, Partly };
  Cover Coverage() const;

  std::function<Image32()> paint_;
  mutable std::shared_ptr<Image32> image_;
  mutable Cover cover_ = Cover::Unknown;
  uint64_t id_;
};

using Sprite = std::shared_ptr<const SpriteAsset>;

class SpriteRenderer : public Component {
 public:
  Sprite sprite;
  Color color = Color::White();
  int sortingOrder = 0;
  bool flipX = false;
  Rect WorldBounds() const;
};

// A fading ribbon along the last `time` seconds of its object's path.
class TrailRenderer : public Component {
 public:
  float time = 0.5f;
  float startWidth = 1, endWidth = 0;
  // Points of the round cap drawn on the tail's end; 0 leaves it square.
  int numCapVertices = 0;
  Color startColor = Color::White(), endColor = Color::Clear();
  int sortingOrder = 0;
  bool emitting = true;

  struct Point {
    Vec3 position;
    double time;
  };
  const std::deque<Point>& points() const { return points_; }
  void Clear() { points_.clear(); }
  // Called by the engine after the updates of each frame.
  void Record(double now);
  void OnEnable() override { points_.clear(); }

 private:
  std::deque<Point> points_;
};

}  // namespace arrowsong
