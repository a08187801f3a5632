// The shared budget of image memory.
#include "image_memory.hpp"

#include <fmt/core.h>

#include <utility>

namespace svc::thumbs {

// The emptied `memory_` marks the moved-from lease, so the bytes are given back once.
ImageMemory::Lease::Lease(Lease&& other) noexcept
    : memory_(std::exchange(other.memory_, nullptr)), bytes_(other.bytes_) {}

ImageMemory::Lease::~Lease() {
  if (memory_ != nullptr) memory_->release(bytes_);
}

std::expected<ImageMemory::Lease, std::string> ImageMemory::reserve(std::uint64_t bytes) {
  // Checked before a ticket is drawn: a reservation that never fits would block all those behind
  // it. The need is rounded up, so 1 MiB and one byte reads as 2 MiB.
  if (bytes > total_) {
    return std::unexpected(
        fmt::format("it needs {} MiB of image memory, more than the service's {} MiB",
                    (bytes + (1 << 20) - 1) >> 20, total_ >> 20));
  }
  std::unique_lock hold(mutex_);
  const auto ticket = nextTicket_++;
  changed_.wait(hold, [&] { return serving_ == ticket && held_ + bytes <= total_; });
  held_ += bytes;
  ++serving_;
  // The next in turn may fit beside this one.
  changed_.notify_all();
  return Lease(this, bytes);
}

std::uint64_t ImageMemory::held() {
  const std::lock_guard guard(mutex_);
  return held_;
}

std::uint64_t ImageMemory::waiting() {
  const std::lock_guard guard(mutex_);
  // Tickets drawn less tickets served.
  return nextTicket_ - serving_;
}

void ImageMemory::release(std::uint64_t bytes) {
  {
    const std::lock_guard guard(mutex_);
    held_ -= bytes;
  }
  // Wakes all, since only the holder of the next ticket can proceed and notify_one might pick
  // another.
  changed_.notify_all();
}

ImageMemory& imageMemory() {
  static ImageMemory memory(768ULL << 20);
  return memory;
}

}  // namespace svc::thumbs
