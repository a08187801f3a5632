// The slots images are made in, requests first.
#include "render_slots.hpp"

namespace svc::thumbs {

RenderSlots::RenderSlots(std::size_t total, std::size_t background)
    : free_(total), backgroundFree_(background) {}

RenderSlots::Lease::~Lease() {
  slots_.release(priority_);
}

RenderSlots::Lease RenderSlots::acquire(Priority priority) {
  std::unique_lock lock(mutex_);
  if (priority == Priority::Request) {
    ++requestsWaiting_;
    freed_.wait(lock, [this] { return free_ > 0; });
    --requestsWaiting_;
  } else {
    ++backgroundWaiting_;
    freed_.wait(lock, [this] { return free_ > 0 && backgroundFree_ > 0 && requestsWaiting_ == 0; });
    --backgroundWaiting_;
    --backgroundFree_;
  }
  --free_;
  // A background caller held back by a request that has just got its slot may go now.
  if (priority == Priority::Request && requestsWaiting_ == 0 && backgroundWaiting_ > 0) {
    freed_.notify_all();
  }
  return Lease(*this, priority);
}

RenderSlots::Waiting RenderSlots::waiting() {
  const std::lock_guard lock(mutex_);
  return {requestsWaiting_, backgroundWaiting_};
}

void RenderSlots::release(Priority priority) {
  {
    const std::lock_guard lock(mutex_);
    ++free_;
    if (priority == Priority::Background) ++backgroundFree_;
  }
  freed_.notify_all();
}

}  // namespace svc::thumbs
