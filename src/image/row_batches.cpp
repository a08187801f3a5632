// RowBatches: the decoder's rows in batches, decoded ahead on a helper thread for large sources.
#include "image/row_batches.hpp"

#include <algorithm>

namespace lumeno::image {
namespace {

// Below this a helper thread costs more than it saves.
constexpr std::uint64_t kThreadedPixels = 2'000'000;

}  // namespace

RowBatches::RowBatches(DecodedSource& source)
    : source_(source), batches_((source.height + kRows - 1) / kRows) {
  const std::size_t batch_bytes = std::size_t{source.width} * 4 * kRows;
  if (std::uint64_t{source.width} * source.height < kThreadedPixels) {
    slots_[0].resize(batch_bytes);
    return;
  }
  for (auto& slot : slots_) slot.resize(batch_bytes);
  // A few batches in flight keep the memory small.
  decoder_ = std::jthread([this] {
    for (std::uint32_t b = 0; b < batches_; ++b) {
      free_slots_.acquire();
      if (stop_) return;
      const std::uint32_t y = b * kRows;
      decoded_ = source_.read_rows(slots_[b % kSlots].data(), std::min(kRows, source_.height - y));
      if (decoded_) produced_ = b + 1;
      filled_.release();
      if (!decoded_) return;
    }
  });
}

RowBatches::~RowBatches() {
  // A consumer that gave up early must not leave the decoder waiting for a slot.
  stop_ = true;
  free_slots_.release(kSlots);
}

std::expected<RowBatches::Batch, std::string> RowBatches::next() {
  if (taken_ >= batches_) return Batch{};
  const std::uint32_t b = taken_++;
  const std::uint32_t y = b * kRows;
  const std::uint32_t n = std::min(kRows, source_.height - y);
  if (!decoder_.joinable()) {
    if (auto r = source_.read_rows(slots_[0].data(), n); !r) {
      taken_ = batches_;
      return std::unexpected(std::move(r.error()));
    }
    return Batch{slots_[0].data(), y, n};
  }
  // The batch handed out before this one is free again.
  if (b > 0) free_slots_.release();
  filled_.acquire();
  if (produced_ <= b) {  // the decoder failed on this batch and stopped
    taken_ = batches_;
    decoder_.join();
    return std::unexpected(std::move(decoded_.error()));
  }
  return Batch{slots_[b % kSlots].data(), y, n};
}

}  // namespace lumeno::image
