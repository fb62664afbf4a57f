#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/result.h"

namespace tavro::launcher {

// A square or rectangular image of premultiplied ARGB32 pixels (0xAARRGGBB in native byte
// order, rows packed without padding): the layout of a cairo image surface.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;

  Image() = default;
  Image(int w, int h) : width(w), height(h), pixels(static_cast<size_t>(w) * h, 0) {}
  std::uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// Un-premultiplied channels of one pixel.
struct Rgba {
  int r = 0, g = 0, b = 0, a = 0;
};
Rgba unpremultiply(std::uint32_t pixel);

// A Gaussian blur of the given radius (standard deviation), as three box blurs.
void gaussian_blur(Image& image, double radius);

// The image reduced (or enlarged) to width × height with a Lanczos filter of three lobes.
Image lanczos_resize(const Image& image, int width, int height);

// PNG files in and out; an .ico file whose entries are PNG images (one per size).
Result<std::string> encode_png(const Image& image);
Result<Image> decode_png(const std::string& bytes);
std::string encode_ico(const std::vector<Image>& images);

}  // namespace tavro::launcher
