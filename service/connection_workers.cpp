// A thread per busy connection, started on demand.
#include "connection_workers.hpp"

#include <thread>

namespace svc {

ConnectionWorkers::ConnectionWorkers(std::size_t ceiling, std::size_t kept,
                                     std::chrono::milliseconds idleEnd)
    : ceiling_(ceiling), kept_(kept), idleEnd_(idleEnd) {}

ConnectionWorkers::~ConnectionWorkers() {
  shutdown();
}

void ConnectionWorkers::enqueue(std::function<void()> fn) {
  std::lock_guard guard(mutex_);
  jobs_.push_back(std::move(fn));
  if (jobs_.size() > idle_ && threads_ < ceiling_) {
    ++threads_;
    // Detached: a worker that ends on its own has nobody to join it. shutdown() waits for the count
    // to reach zero instead.
    std::thread([this] { serve(); }).detach();
  } else {
    wake_.notify_one();
  }
}

void ConnectionWorkers::shutdown() {
  std::unique_lock hold(mutex_);
  stopping_ = true;
  wake_.notify_all();
  ended_.wait(hold, [&] { return threads_ == 0; });
}

std::size_t ConnectionWorkers::threads() {
  std::lock_guard guard(mutex_);
  return threads_;
}

void ConnectionWorkers::serve() {
  std::unique_lock hold(mutex_);
  for (;;) {
    ++idle_;
    const bool woken = wake_.wait_for(hold, idleEnd_, [&] { return stopping_ || !jobs_.empty(); });
    --idle_;
    if (jobs_.empty() && (stopping_ || (!woken && threads_ > kept_))) break;
    if (jobs_.empty()) continue;
    auto job = std::move(jobs_.front());
    jobs_.pop_front();
    hold.unlock();
    job();
    hold.lock();
  }
  --threads_;
  ended_.notify_all();
}

}  // namespace svc
