// Sliding-window attempt counters per key (an address, an identifier, an IP), kept in memory.
#pragma once

#include <chrono>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>

namespace svc {

class RateLimiter {
 public:
  using Clock = std::chrono::steady_clock;
  // Records one attempt and says whether it is within `max` attempts per `window`.
  bool allow(const std::string& key, std::size_t max, std::chrono::seconds window,
             Clock::time_point now = Clock::now());

 private:
  std::mutex mutex_;
  std::unordered_map<std::string, std::deque<Clock::time_point>> hits_;
};

}  // namespace svc
