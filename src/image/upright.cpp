// upright_within: orientation, the bound and the conversion to sRGB in one pass over the decoder's
// rows. Large sources are decoded on a helper thread while this one resamples.
#include "image/upright.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <semaphore>
#include <thread>
#include <vector>

#include "image/colour.hpp"

namespace lumeno::image {
namespace {

// Rows handed from the decoder to the resampler at a time: small enough to stay in cache.
constexpr std::uint32_t kRowBatch = 16;
// Below this a helper thread costs more than it saves.
constexpr std::uint64_t kThreadedPixels = 2'000'000;

using Bytes = std::vector<std::uint8_t>;

// Pulls every row of `src` into `resampler`. Large sources are decoded on a helper thread while
// this one resamples, so entropy decoding and filtering overlap; a few row batches in flight keep
// the memory small.
[[nodiscard]] std::expected<void, std::string> stream_rows(DecodedSource& src,
                                                           Lanczos3& resampler) {
  const std::size_t batch_bytes = std::size_t{src.width} * 4 * kRowBatch;
  if (std::uint64_t{src.width} * src.height < kThreadedPixels) {
    Bytes rows(batch_bytes);
    for (std::uint32_t y = 0; y < src.height; y += kRowBatch) {
      const std::uint32_t n = std::min(kRowBatch, src.height - y);
      if (auto r = src.read_rows(rows.data(), n); !r) return r;
      resampler.push_rows(rows.data(), n);
    }
    return {};
  }
  constexpr std::size_t kSlots = 4;
  std::array<Bytes, kSlots> slots;
  for (auto& slot : slots) slot.resize(batch_bytes);
  std::counting_semaphore<kSlots> free_slots(kSlots);
  std::counting_semaphore<kSlots> filled(0);
  std::expected<void, std::string> decoded;
  const std::uint32_t batches = (src.height + kRowBatch - 1) / kRowBatch;
  // Batches the decoder finished; read after `filled`, while the decoder may already be writing
  // the next batch's count.
  std::atomic<std::uint32_t> produced{0};
  std::jthread decoder([&] {
    for (std::uint32_t b = 0; b < batches; ++b) {
      free_slots.acquire();
      const std::uint32_t y = b * kRowBatch;
      decoded = src.read_rows(slots[b % kSlots].data(), std::min(kRowBatch, src.height - y));
      if (decoded) produced = b + 1;
      filled.release();
      if (!decoded) return;
    }
  });
  for (std::uint32_t b = 0; b < batches; ++b) {
    filled.acquire();
    if (produced <= b) break;  // the decoder failed on this batch and stopped
    const std::uint32_t y = b * kRowBatch;
    resampler.push_rows(slots[b % kSlots].data(), std::min(kRowBatch, src.height - y));
    free_slots.release();
  }
  decoder.join();
  return decoded;
}

}  // namespace

// When the image must shrink, rows go from the decoder straight into the resampler and the small
// result is turned upright afterwards: resampling commutes with the eight orientations, so this
// equals turning first and resampling the upright picture, without ever holding the full-size one.
// The bound is fitted to the stored size, so rows that come reduced end at the size a full decode
// would give.
std::expected<RgbaImage, std::string> upright_within(DecodedSource& source, std::uint32_t edge) {
  const std::uint16_t orientation = source.orientation;
  const bool swap = swaps_sides(orientation);
  const std::uint32_t upright_w = swap ? source.stored_height : source.stored_width;
  const std::uint32_t upright_h = swap ? source.stored_width : source.stored_height;
  const auto [w, h] = std::max(upright_w, upright_h) <= edge
                          ? std::pair{upright_w, upright_h}
                          : fit_within(upright_w, upright_h, edge);
  const std::uint32_t rows_w = swap ? h : w;
  const std::uint32_t rows_h = swap ? w : h;
  if (rows_w == source.width && rows_h == source.height && source.covered_width == rows_w &&
      source.covered_height == rows_h) {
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
