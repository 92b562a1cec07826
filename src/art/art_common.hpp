#pragma once
// Helpers shared by the art files: lazily painted, cached sprites and clip builders.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "art/raster.hpp"
#include "platform/core/animator.hpp"

namespace arrowsong::art::detail {

// One sprite per name for the whole run, so the renderer uploads each picture once.
Sprite Cached(const std::string& name, int w, int h, float ppu, std::function<Image32()> paint,
              float border = 0);

template <class F>
std::shared_ptr<const AnimatorController> CachedController(const std::string& key, F make) {
  static std::map<std::string, std::shared_ptr<const AnimatorController>> cache;
  auto& slot = cache[key];
  if (!slot) slot = make();
  return slot;
}

AnimationClip Clip(const std::string& name, std::vector<Sprite> frames, float fps, bool loop,
                   std::string next = "");

// Outline colour of every drawn shape.
inline constexpr Color kInk = Color::Rgb(0x1b1428);

}  // namespace arrowsong::art::detail
