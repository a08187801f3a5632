// Where argon2 runs: threads of its own, one fewer than the cores, so that a burst of sign-ins or
// PIN guesses never takes every core (nor more than 64 MiB per thread) and cheap requests keep one.
// The queue is short: past it the work is refused at once rather than left to pile up.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace svc {

class HashingPool {
 public:
  // `threads` workers; at most `queue` jobs wait.
  HashingPool(std::size_t threads, std::size_t queue);
  HashingPool(const HashingPool&) = delete;
  HashingPool& operator=(const HashingPool&) = delete;
  ~HashingPool();

  // Runs `job` (which must not throw) on a worker and waits for it; false when the queue is full
  // (the job did not run).
  bool run(const std::function<void()>& job);
  // Jobs waiting for a worker.
  std::size_t waiting();

  // The pool the service's password and PIN work uses: a worker per core but one (at least one,
  // at most four), eight waiting jobs per worker.
  static HashingPool& shared();

 private:
  struct Job {
    const std::function<void()>* work;
    bool done = false;
  };
  void serve();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable finished_;
  std::deque<Job*> jobs_;
  std::size_t capacity_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace svc
