// The orientation and resize steps over a decoded source, as one: the picture turned upright and
// no larger than a bound on its longest side; and for one the bound keeps at its size, the same
// steps straight into the JPEG encoder.
#pragma once

#include <cstdint>
#include <expected>
#include <string>

#include "image/decode.hpp"
#include "image/image.hpp"
#include "image/jpeg_encode.hpp"

namespace lumeno::image {

// Every remaining row of `source`, upright, shrunk with Lanczos3 to fit within `edge` when it is
// larger (never enlarged). Shrinking takes the rows straight from the decoder, so the full-size
// picture is never held. Rows that come reduced (decode_within) are resampled to the size the
// stored picture fits into. Colours come converted to sRGB from the source's ICC profile. The error
// is the decoder's message.
[[nodiscard]] std::expected<RgbaImage, std::string> upright_within(DecodedSource& source,
                                                                   std::uint32_t edge);

// Whether upright_within(source, edge) would keep the rows at their size: only turned upright and
// converted, never resampled.
[[nodiscard]] bool keeps_size(const DecodedSource& source, std::uint32_t edge);

// For a source that keeps its size: exactly encode_flattened_jpeg(*upright_within(source, edge),
// quality, metadata), but without the full RGBA picture. Upright rows go from the decoder straight
// into the encoder (orientation 1, and 2 mirrored row by row); the other orientations turn each
// batch of rows into its place in an RGB picture already flattened, which is then encoded. The
// error is the decoder's or the encoder's message.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> encode_upright_jpeg(
    DecodedSource& source, std::uint8_t quality, const JpegMetadata& metadata);

}  // namespace lumeno::image
