// How many images are made at once, and who goes first. A request being waited on always gets the
// next free slot; work made ahead of any request (thumbnail_queue.hpp) takes a slot only while no
// request is waiting, and only up to its own share, so it never delays what a user is looking at.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace svc::thumbs {

enum class Priority { Request, Background };

class RenderSlots {
 public:
  // `total` images at once, at most `background` of them made ahead of a request.
  RenderSlots(std::size_t total, std::size_t background);
  RenderSlots(const RenderSlots&) = delete;
  RenderSlots& operator=(const RenderSlots&) = delete;

  // Holds one slot until destroyed.
  class Lease {
   public:
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    ~Lease();

   private:
    friend class RenderSlots;
    Lease(RenderSlots& slots, Priority priority) : slots_(slots), priority_(priority) {}
    RenderSlots& slots_;
    Priority priority_;
  };

  // Waits for a slot. A background caller waits while any request does.
  [[nodiscard]] Lease acquire(Priority priority);

  // Callers waiting for a slot now: what the tests wait on.
  struct Waiting {
    std::size_t requests = 0;
    std::size_t background = 0;
  };
  Waiting waiting();

 private:
  void release(Priority priority);

  std::mutex mutex_;
  std::condition_variable freed_;
  std::size_t free_;
  std::size_t backgroundFree_;
  std::size_t requestsWaiting_ = 0;
  std::size_t backgroundWaiting_ = 0;
};

}  // namespace svc::thumbs
