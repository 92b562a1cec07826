#pragma once
// A stroke alphabet for words painted into pictures (judgement pop-ups, logos). Each letter is a
// few polylines on a 4-wide, 6-high grid.

#include <string_view>

#include "art/raster.hpp"

namespace arrowsong::art {

// The word as strokes, `height` pixels tall, its top-left corner at `origin`; letters are spaced
// by `height` * 0.85. Unknown characters leave a gap.
Path Lettering(std::string_view word, Vec2 origin, float height, float weight);
// The width Lettering takes for the word.
float LetteringWidth(std::string_view word, float height);

}  // namespace arrowsong::art
