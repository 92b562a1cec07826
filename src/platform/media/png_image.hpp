#pragma once
// Reading a PNG file into pixels, for pictures that come from outside the asset tree (a player's
// song cover). stb_image, header-only, so every build of the engine has it.

#include <filesystem>

#include "platform/core/sprite.hpp"

namespace arrowsong {

// Throws std::runtime_error naming the file and the reason.
Image32 ReadPngImage(const std::filesystem::path& file);

}  // namespace arrowsong
