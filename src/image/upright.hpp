// The orientation and resize steps over a decoded source, as one: the picture turned upright and
// no larger than a bound on its longest side.
#pragma once

#include <cstdint>
#include <expected>
#include <string>

#include "image/decode.hpp"
#include "image/image.hpp"

namespace lumeno::image {

// Every remaining row of `source`, upright, shrunk with Lanczos3 to fit within `edge` when it is
// larger (never enlarged). Shrinking takes the rows straight from the decoder, so the full-size
// picture is never held. Rows that come reduced (decode_within) are resampled to the size the
// stored picture fits into. Colours come converted to sRGB from the source's ICC profile. The error
// is the decoder's message.
[[nodiscard]] std::expected<RgbaImage, std::string> upright_within(DecodedSource& source,
                                                                   std::uint32_t edge);

}  // namespace lumeno::image
