// encode_upright_jpeg: a copy at the picture's own size, encoded from the decoder's rows as they
// come, each batch converted to sRGB, flattened and turned upright on its way. Holding the whole
// RGBA picture first cost more in page faults than decoding it.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <optional>
#include <span>
#include <string>

#include "image/colour.hpp"
#include "image/row_batches.hpp"
#include "image/upright.hpp"

namespace lumeno::image {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Where source pixel (x, y) of a `w` x `h` source lands in an upright picture `out_w` wide:
// `start` for x = 0 and `step` per x, both in pixels (orient.cpp's moves, row by row).
struct RowPlacement {
  std::ptrdiff_t start = 0;
  std::ptrdiff_t step = 1;
};

RowPlacement placement(std::uint16_t orientation, std::uint32_t y, std::uint32_t w, std::uint32_t h,
                       std::uint32_t out_w) {
  const auto yy = static_cast<std::ptrdiff_t>(y);
  const auto last_x = static_cast<std::ptrdiff_t>(w) - 1;
  const auto last_y = static_cast<std::ptrdiff_t>(h) - 1;
  const auto ow = static_cast<std::ptrdiff_t>(out_w);
  switch (orientation) {
    case 2:  // mirror horizontally
      return {yy * ow + last_x, -1};
    case 3:  // rotate 180
      return {(last_y - yy) * ow + last_x, -1};
    case 4:  // mirror vertically
      return {(last_y - yy) * ow, 1};
    case 5:  // transpose
      return {yy, ow};
    case 6:  // rotate 90 clockwise
      return {last_y - yy, ow};
    case 7:  // transverse
      return {last_x * ow + last_y - yy, -ow};
    case 8:  // rotate 90 counter-clockwise
      return {last_x * ow + yy, -ow};
    default:
      return {yy * ow, 1};
  }
}

void place_row(const std::uint8_t* rgb, std::uint8_t* out, RowPlacement at, std::uint32_t from,
               std::uint32_t to) {
  for (std::uint32_t x = from; x < to; ++x) {
    std::memcpy(out + (at.start + at.step * static_cast<std::ptrdiff_t>(x)) * 3, rgb + x * 3, 3);
  }
}

// Orientations 1 and 2: each row is the upright picture's row of the same index.
class UprightRows final : public RgbRowSource {
 public:
  UprightRows(DecodedSource& source, std::span<const std::uint8_t> icc)
      : source_(source),
        batches_(source),
        icc_(icc),
        flat_(std::size_t{source.width} * 3),
        mirrored_(source.orientation == 2 ? flat_.size() : 0) {}

  const std::uint8_t* next_row() override {
    if (row_ == batch_.count) {
      auto batch = batches_.next();
      if (!batch) {
        error_ = std::move(batch.error());
        return nullptr;
      }
      if (batch->count == 0) return nullptr;
      batch_ = *batch, row_ = 0;
      convert_to_srgb(batch_.rows, std::size_t{source_.width} * batch_.count, icc_);
    }
    const std::size_t stride = std::size_t{source_.width} * 4;
    flatten_row(batch_.rows + stride * row_++, flat_.data(), source_.width);
    if (mirrored_.empty()) return flat_.data();
    place_row(flat_.data(), mirrored_.data(), placement(2, 0, source_.width, 1, source_.width), 0,
              source_.width);
    return mirrored_.data();
  }

  std::optional<std::string>& error() { return error_; }

 private:
  DecodedSource& source_;
  RowBatches batches_;
  std::span<const std::uint8_t> icc_;
  Bytes flat_;
  Bytes mirrored_;
  RowBatches::Batch batch_;
  std::uint32_t row_ = 0;
  std::optional<std::string> error_;
};

// Orientations 3 to 8: the upright picture's first row needs the source's last, so it is built
// whole, but flattened (3 bytes a pixel) and in one copy instead of the RGBA picture and its turn.
std::expected<RgbImage, std::string> upright_flattened(DecodedSource& source,
                                                       std::span<const std::uint8_t> icc) {
  const std::uint32_t w = source.width, h = source.height;
  const bool swap = swaps_sides(source.orientation);
  RgbImage out(swap ? h : w, swap ? w : h);
  RowBatches batches(source);
  Bytes flat(std::size_t{w} * 3 * RowBatches::kRows);
  // A quarter turn writes each source row down a column: a batch is placed a few dozen columns at
  // a time, so the rows written to stay in cache.
  constexpr std::uint32_t kTile = 64;
  for (;;) {
    auto batch = batches.next();
    if (!batch) return std::unexpected(std::move(batch.error()));
    if (batch->count == 0) return out;
    convert_to_srgb(batch->rows, std::size_t{w} * batch->count, icc);
    for (std::uint32_t r = 0; r < batch->count; ++r) {
      flatten_row(batch->rows + std::size_t{w} * 4 * r, flat.data() + std::size_t{w} * 3 * r, w);
    }
    for (std::uint32_t x = 0; x < w; x += kTile) {
      const std::uint32_t to = std::min(w, x + kTile);
      for (std::uint32_t r = 0; r < batch->count; ++r) {
        place_row(flat.data() + std::size_t{w} * 3 * r, out.pixels.data(),
                  placement(source.orientation, batch->first + r, w, h, out.width), x, to);
      }
    }
  }
}

}  // namespace

std::expected<Bytes, std::string> encode_upright_jpeg(DecodedSource& source, std::uint8_t quality,
                                                      const JpegMetadata& metadata) {
  const std::uint16_t orientation = source.orientation;
  if (orientation >= 3 && orientation <= 8) {
    auto upright = upright_flattened(source, source.icc);
    if (!upright) return std::unexpected(std::move(upright.error()));
    return encode_jpeg(*upright, quality, metadata);
  }
  UprightRows rows(source, source.icc);
  auto encoded = encode_jpeg_rows(source.width, source.height, rows, quality, metadata);
  // The decoder's failure is what stopped the encoder.
  if (rows.error()) return std::unexpected(std::move(*rows.error()));
  return encoded;
}

}  // namespace lumeno::image
