// fit_within: the size that fits an image into a square bound, in double precision.
#include <algorithm>
#include <cmath>

#include "image/image.hpp"

namespace lumeno::image {
namespace {

std::uint32_t to_side(double v) {
  // round() takes halves away from zero; NaN (a 0 x 0 source) counts as 0.
  const double r = std::round(v);
  if (!(r >= 0.0)) return 1;
  if (r >= 4294967295.0) return 4294967295u;
  return std::max<std::uint32_t>(1, static_cast<std::uint32_t>(r));
}

}  // namespace

std::pair<std::uint32_t, std::uint32_t> fit_within(std::uint32_t width, std::uint32_t height,
                                                   std::uint32_t edge) {
  const double s = static_cast<double>(edge) / static_cast<double>(std::max(width, height));
  return {to_side(width * s), to_side(height * s)};
}

}  // namespace lumeno::image
