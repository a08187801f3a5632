// upright_within: orientation, the bound and the conversion to sRGB in one pass over the decoder's
// rows, and whether a bound keeps the picture at its size. Large sources are decoded on a helper
// thread while this one resamples.
#include "image/upright.hpp"

#include <algorithm>

#include "image/colour.hpp"
#include "image/row_batches.hpp"

namespace lumeno::image {
namespace {

// Pulls every row of `src` into `resampler`.
[[nodiscard]] std::expected<void, std::string> stream_rows(DecodedSource& src,
                                                           Lanczos3& resampler) {
  RowBatches batches(src);
  for (;;) {
    auto batch = batches.next();
    if (!batch) return std::unexpected(std::move(batch.error()));
    if (batch->count == 0) return {};
    resampler.push_rows(batch->rows, batch->count);
  }
}

}  // namespace

// When the image must shrink, rows go from the decoder straight into the resampler and the small
// result is turned upright afterwards: resampling commutes with the eight orientations, so this
// equals turning first and resampling the upright picture, without ever holding the full-size one.
// The bound is fitted to the stored size, so rows that come reduced end at the size a full decode
// would give.
namespace {

// The size of the rows upright_within resamples to: the bound fitted to the upright stored size,
// in the rows' own orientation.
std::pair<std::uint32_t, std::uint32_t> rows_size_within(const DecodedSource& source,
                                                         std::uint32_t edge) {
  const bool swap = swaps_sides(source.orientation);
  const std::uint32_t upright_w = swap ? source.stored_height : source.stored_width;
  const std::uint32_t upright_h = swap ? source.stored_width : source.stored_height;
  const auto [w, h] = std::max(upright_w, upright_h) <= edge
                          ? std::pair{upright_w, upright_h}
                          : fit_within(upright_w, upright_h, edge);
  return swap ? std::pair{h, w} : std::pair{w, h};
}

}  // namespace

bool keeps_size(const DecodedSource& source, std::uint32_t edge) {
  const auto [rows_w, rows_h] = rows_size_within(source, edge);
  return rows_w == source.width && rows_h == source.height && source.covered_width == rows_w &&
         source.covered_height == rows_h;
}

std::expected<RgbaImage, std::string> upright_within(DecodedSource& source, std::uint32_t edge) {
  const std::uint16_t orientation = source.orientation;
  const auto [rows_w, rows_h] = rows_size_within(source, edge);
  if (keeps_size(source, edge)) {
    auto image = source.read_all();
    if (!image) return std::unexpected(image.error());
    convert_to_srgb(*image, source.icc);
    return apply_orientation(std::move(*image), orientation);
  }
  Lanczos3 resampler(source.width, source.height, rows_w, rows_h, source.covered_width,
                     source.covered_height);
  if (auto streamed = stream_rows(source, resampler); !streamed) {
    return std::unexpected(streamed.error());
  }
  // Converted once shrunk: a colour transform is smooth, so converting the few result pixels
  // instead of every source pixel moves no colour visibly and costs a fraction.
  auto image = resampler.finish();
  convert_to_srgb(image, source.icc);
  return apply_orientation(std::move(image), orientation);
}

}  // namespace lumeno::image
