// RowBatches: a decoded source's rows in small batches, top to bottom; a large source is decoded
// ahead on a helper thread, so the consumer's work (resampling, encoding) overlaps the decoding.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <expected>
#include <semaphore>
#include <string>
#include <thread>
#include <vector>

#include "image/decode.hpp"

namespace lumeno::image {

class RowBatches {
 public:
  // Rows handed out at a time: small enough to stay in cache.
  static constexpr std::uint32_t kRows = 16;

  struct Batch {
    std::uint8_t* rows = nullptr;  // `count` rows of the source's width in RGBA, contiguous
    std::uint32_t first = 0;       // the first row's index
    std::uint32_t count = 0;       // 0 once every row was handed out
  };

  explicit RowBatches(DecodedSource& source);
  ~RowBatches();
  RowBatches(const RowBatches&) = delete;
  RowBatches& operator=(const RowBatches&) = delete;

  // The next batch, which stays valid until the following call; the error is the source's
  // message, after which there are no more batches.
  [[nodiscard]] std::expected<Batch, std::string> next();

 private:
  static constexpr std::size_t kSlots = 4;

  DecodedSource& source_;
  std::uint32_t batches_ = 0;
  std::uint32_t taken_ = 0;
  std::array<std::vector<std::uint8_t>, kSlots> slots_;
  // Threaded only: slots the decoder may fill, slots it filled, and how far it got.
  std::counting_semaphore<> free_slots_{kSlots};
  std::counting_semaphore<> filled_{0};
  std::atomic<std::uint32_t> produced_{0};
  std::atomic<bool> stop_{false};
  std::expected<void, std::string> decoded_;
  std::jthread decoder_;
};

}  // namespace lumeno::image
