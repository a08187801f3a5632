// Conversion to 8-bit RGBA, row by row, for the decoders whose libraries give other layouts.
#include "image/image.hpp"

namespace lumeno::image {

void grey_to_rgba(const std::uint8_t* in, std::uint8_t* out, std::size_t pixels) {
  for (std::size_t i = 0; i < pixels; ++i, out += 4) {
    out[0] = out[1] = out[2] = in[i];
    out[3] = 255;
  }
}

void grey_alpha_to_rgba(const std::uint8_t* in, std::uint8_t* out, std::size_t pixels) {
  for (std::size_t i = 0; i < pixels; ++i, in += 2, out += 4) {
    out[0] = out[1] = out[2] = in[0];
    out[3] = in[1];
  }
}

void rgb_to_rgba(const std::uint8_t* in, std::uint8_t* out, std::size_t pixels) {
  for (std::size_t i = 0; i < pixels; ++i, in += 3, out += 4) {
    out[0] = in[0];
    out[1] = in[1];
    out[2] = in[2];
    out[3] = 255;
  }
}

}  // namespace lumeno::image
