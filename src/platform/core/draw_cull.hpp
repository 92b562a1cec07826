#pragma once
// Drops the draws of a frame that nothing on the screen would show: those a later opaque draw
// covers wholly, those cut away entirely by their clip or the screen's edge, and those that
// paint nothing (a clear colour, a picture without a visible pixel). Exact: the frame left
// gives every pixel the value the whole frame gives it, on any rasteriser that fills at least
// the pixels wholly inside a rectangle and at most those it touches (GL, SDL's software
// renderer, a browser's canvas).
//
// It also counts where a frame's pixels go (DrawStats).

#include <cstdint>
#include <span>
#include <vector>

#include "platform/core/draw_list.hpp"

namespace arrowsong {

// The pixels a rectangle certainly fills (every one it wholly covers, truncated as SDL's software
// renderer places it) and those it may touch (every one it reaches into, a pixel of margin
// round it). Empty rectangles have no width or no height.
PixelRect SurelyFilled(const Rect& r);
PixelRect MayTouch(const Rect& r);

// `keep[i]` false for every command of `frame` that can go; clips and the clear always stay.
DrawStats CullHidden(std::span<const DrawCommand> frame, int screenWidth, int screenHeight,
                     std::vector<bool>& keep);

}  // namespace arrowsong
