// The orientation step: the eight EXIF orientations as pixel moves on RGBA images.
#include <cstring>

#include "image/image.hpp"

namespace lumeno::image {

RgbaImage apply_orientation(RgbaImage image, std::uint16_t orientation) {
  if (orientation < 2 || orientation > 8) return image;
  const std::uint32_t w = image.width, h = image.height;
  const bool swap = swaps_sides(orientation);
  RgbaImage out(swap ? h : w, swap ? w : h);
  const auto* src = image.pixels.data();
  auto* dst = out.pixels.data();
  const std::size_t ow = out.width;
  // Source pixel (x, y) lands at (dx, dy) of the upright image.
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      std::size_t dx = 0, dy = 0;
      switch (orientation) {
        case 2:  // mirror horizontally
          dx = w - 1 - x, dy = y;
          break;
        case 3:  // rotate 180
          dx = w - 1 - x, dy = h - 1 - y;
          break;
        case 4:  // mirror vertically
          dx = x, dy = h - 1 - y;
          break;
        case 5:  // transpose
          dx = y, dy = x;
          break;
        case 6:  // rotate 90 clockwise
          dx = h - 1 - y, dy = x;
          break;
        case 7:  // transverse
          dx = h - 1 - y, dy = w - 1 - x;
          break;
        default:  // 8: rotate 90 counter-clockwise
          dx = y, dy = w - 1 - x;
          break;
      }
      std::memcpy(dst + (dy * ow + dx) * 4, src + (std::size_t{y} * w + x) * 4, 4);
    }
  }
  return out;
}

}  // namespace lumeno::image
