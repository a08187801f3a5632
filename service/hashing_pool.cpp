// The argon2 worker threads.
#include "hashing_pool.hpp"

#include <algorithm>

#include "common/usable_cores.hpp"

namespace svc {

// At least one worker is started even for 0, since without any, run() would wait for ever on a
// queued job.
HashingPool::HashingPool(std::size_t threads, std::size_t queue) : capacity_(queue) {
  for (std::size_t i = 0; i < std::max<std::size_t>(1, threads); ++i)
    workers_.emplace_back([this] { serve(); });
}

HashingPool::~HashingPool() {
  {
    std::lock_guard guard(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  // Workers leave only once the queue is empty, so jobs already accepted still run.
  for (auto& worker : workers_) worker.join();
}

bool HashingPool::run(const std::function<void()>& job) {
  // The queue holds a pointer to this local entry. That works because run() does not return before
  // the entry is done.
  Job entry{&job};
  std::unique_lock guard(mutex_);
  if (stopping_ || jobs_.size() >= capacity_) return false;
  jobs_.push_back(&entry);
  wake_.notify_one();
  finished_.wait(guard, [&] { return entry.done; });
  return true;
}

std::size_t HashingPool::waiting() {
  std::lock_guard guard(mutex_);
  return jobs_.size();
}

void HashingPool::serve() {
  std::unique_lock guard(mutex_);
  for (;;) {
    wake_.wait(guard, [&] { return stopping_ || !jobs_.empty(); });
    if (jobs_.empty()) return;
    Job* job = jobs_.front();
    jobs_.pop_front();
    guard.unlock();
    (*job->work)();
    guard.lock();
    // Set under the lock; once it is released the caller may return and the entry is gone.
    job->done = true;
    finished_.notify_all();
  }
}

HashingPool& HashingPool::shared() {
  // The cores this process may run on, not the machine's: pinned to two, it keeps one for requests.
  const std::size_t cores = lumeno::usable_cores();
  // Eight cores give 4 workers and 32 waiting jobs; one core gives 1 and 8.
  const std::size_t workers = std::clamp<std::size_t>(cores > 1 ? cores - 1 : 1, 1, 4);
  static HashingPool pool(workers, 8 * workers);
  return pool;
}

}  // namespace svc
