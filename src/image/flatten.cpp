// flatten_on_white: transparency composited onto opaque white, integer arithmetic.
#include "image/image.hpp"

namespace lumeno::image {

void flatten_row(const std::uint8_t* in, std::uint8_t* o, std::size_t pixels) {
  for (std::size_t i = 0; i < pixels; ++i, in += 4, o += 3) {
    const unsigned a = in[3];
    // Most photos are opaque throughout, and the sum below is then the colour itself.
    if (a == 255) {
      o[0] = in[0], o[1] = in[1], o[2] = in[2];
      continue;
    }
    const unsigned white = (255u - a) * 255u;
    o[0] = static_cast<std::uint8_t>((in[0] * a + white) / 255u);
    o[1] = static_cast<std::uint8_t>((in[1] * a + white) / 255u);
    o[2] = static_cast<std::uint8_t>((in[2] * a + white) / 255u);
  }
}

RgbImage flatten_on_white(const RgbaImage& image) {
  RgbImage out(image.width, image.height);
  for (std::uint32_t y = 0; y < image.height; ++y)
    flatten_row(image.row(y), out.row(y), image.width);
  return out;
}

}  // namespace lumeno::image
