/*
 * Loads the whole file into memory, decodes it as PNG to four bytes per pixel, and repacks each
 * pixel into one 32-bit word with alpha on top. Decoding goes through memory because stb_image's
 * own file functions are compiled out.
 */
#include "platform/media/png_image.hpp"

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

// Private to this file, PNG only: no symbol can clash with another copy of stb_image.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#endif
#include <stb/stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace arrowsong {

Image32 ReadPngImage(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)),
                                         std::istreambuf_iterator<char>());
  int w = 0, h = 0, channels = 0;
  // The final 4 asks for RGBA whatever the file holds; a picture without alpha comes out opaque.
  unsigned char* rgba =
      stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &channels, 4);
  if (!rgba)
    throw std::runtime_error("cannot read " + file.string() + ": " + stbi_failure_reason());
  Image32 img;
  img.width = w;
  img.height = h;
  img.pixels.resize(static_cast<std::size_t>(w) * h);
  for (std::size_t i = 0; i < img.pixels.size(); ++i) {
    const unsigned char* p = rgba + i * 4;
    // Bytes 10 20 30 FF (red, green, blue, alpha) become 0xFF102030, whatever the machine's byte
    // order.
    img.pixels[i] = (uint32_t{p[3]} << 24) | (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
  }
  stbi_image_free(rgba);
  return img;
}

}  // namespace arrowsong
