// The memory all image making in the process shares: thumbnails, previews and reading a HEIF's
// header alike reserve what they may hold at most before they start, and wait, in turn, until it
// fits beside what the others hold. One that could never fit is refused at once with the reason.
// Slots (render_slots.hpp) bound how many cores the making takes; this bounds its memory, which a
// few huge photos decoded at once would otherwise take far past the machine's.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <expected>
#include <mutex>
#include <string>

namespace svc::thumbs {

class ImageMemory {
 public:
  explicit ImageMemory(std::uint64_t total) : total_(total) {}
  ImageMemory(const ImageMemory&) = delete;
  ImageMemory& operator=(const ImageMemory&) = delete;

  // Holds its bytes until destroyed.
  class Lease {
   public:
    Lease(Lease&& other) noexcept;
    Lease& operator=(Lease&&) = delete;
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    ~Lease();

   private:
    friend class ImageMemory;
    Lease(ImageMemory* memory, std::uint64_t bytes) : memory_(memory), bytes_(bytes) {}
    ImageMemory* memory_;
    std::uint64_t bytes_;
  };

  // Waits for its turn and for `bytes` to fit; refuses at once more than the whole budget.
  [[nodiscard]] std::expected<Lease, std::string> reserve(std::uint64_t bytes);
  // Bytes held now, and reservations waiting for their turn or for room.
  std::uint64_t held();
  std::uint64_t waiting();

 private:
  void release(std::uint64_t bytes);

  std::mutex mutex_;
  std::condition_variable changed_;
  std::uint64_t total_;
  std::uint64_t held_ = 0;
  // Tickets: reservations go in the order they asked, so a big one is not passed for ever.
  std::uint64_t nextTicket_ = 0;
  std::uint64_t serving_ = 0;
};

// The service's budget: 768 MiB, which with the rest of the service stays within about 1 GiB
// above its memory at rest.
ImageMemory& imageMemory();

}  // namespace svc::thumbs
