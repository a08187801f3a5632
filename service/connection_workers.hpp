// The threads that serve the HTTP server's connections. The library keeps a worker for a
// connection from its accept to its close, reading headers included, so a fixed pool is held by as
// many slow or idle clients as it has workers, and everyone after them waits. Here a connection
// that finds no free worker gets a new one, up to a ceiling; a worker idle for a while ends.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

#include "http.hpp"

namespace svc {

class ConnectionWorkers : public httplib::TaskQueue {
 public:
  // At most `ceiling` threads; one idle for `idleEnd` ends (but the first `kept`).
  ConnectionWorkers(std::size_t ceiling, std::size_t kept, std::chrono::milliseconds idleEnd);
  ConnectionWorkers(const ConnectionWorkers&) = delete;
  ConnectionWorkers& operator=(const ConnectionWorkers&) = delete;
  ~ConnectionWorkers() override;

  void enqueue(std::function<void()> fn) override;
  // Runs what was queued, then waits for every worker to end.
  void shutdown() override;

  // Threads running now, busy or idle.
  std::size_t threads();

 private:
  void serve();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable ended_;
  std::deque<std::function<void()>> jobs_;
  std::size_t ceiling_;
  std::size_t kept_;
  std::chrono::milliseconds idleEnd_;
  std::size_t threads_ = 0;
  std::size_t idle_ = 0;
  bool stopping_ = false;
};

}  // namespace svc
