/*
 * Paints a sprite's pixels on first need and caches them with a verdict on their opacity, which
 * outlives the pixels. Also works out renderers' world bounds and keeps trail points.
 */
#include "platform/core/sprite.hpp"

#include <algorithm>
#include <atomic>

namespace arrowsong {

SpriteAsset::SpriteAsset(std::string name_, int width_, int height_, float pixelsPerUnit_,
                         std::function<Image32()> paint, float border_)
    : name(std::move(name_)),
      width(width_),
      height(height_),
      pixelsPerUnit(pixelsPerUnit_),
      border(border_),
      paint_(std::move(paint)) {
  static std::atomic<uint64_t> next{1};
  id_ = next++;
}

const Image32& SpriteAsset::pixels() const {
  if (!image_) {
    image_ = std::make_shared<Image32>(paint_ ? paint_() : Image32{});
    // With no painter, or an empty result, the picture becomes opaque white at its declared size.
    if (image_->pixels.empty()) {
      image_->width = width;
      image_->height = height;
      image_->pixels.assign(static_cast<size_t>(width) * height, 0xffffffffu);
    }
    if (cover_ == Cover::Unknown) {
      const auto& px = image_->pixels;
      const bool allOpaque =
          std::all_of(px.begin(), px.end(), [](uint32_t p) { return (p >> 24) == 0xff; });
      const bool allClear = !allOpaque && std::all_of(px.begin(), px.end(),
                                                      [](uint32_t p) { return (p >> 24) == 0; });
      cover_ = allOpaque ? Cover::Opaque : allClear ? Cover::None : Cover::Partly;
    }
  }
  return *image_;
}

SpriteAsset::Cover SpriteAsset::Coverage() const {
  if (cover_ == Cover::Unknown) pixels();
  return cover_;
}

void SpriteAsset::ReleasePixels() const {
  // Settles the verdict first; otherwise the next opaque() would repaint the picture just to learn
  // it.
  Coverage();
  image_.reset();
}

Rect SpriteRenderer::WorldBounds() const {
  const Vec2 size = sprite ? sprite->size() : Vec2{1, 1};
  const Vec3 scale = transform().lossyScale();
  const Vec3 p = transform().position();
  // Mirrored scales still give positive sizes: width 2 at scale -3 gives 6.
  const float w = size.x * std::abs(scale.x), h = size.y * std::abs(scale.y);
  return {p.x - w / 2, p.y - h / 2, w, h};
}

void TrailRenderer::Record(double now) {
  if (emitting) {
    const Vec3 p = transform().position();
    // A resting object adds no points, so its trail shrinks away.
    if (points_.empty() || !(points_.back().position == p)) points_.push_back({p, now});
  }
  while (!points_.empty() && points_.front().time < now - time) points_.pop_front();
}

}  // namespace arrowsong
