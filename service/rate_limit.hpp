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
  // Records one attempt and says whether it is within `max` attempts per `window`. Refused
  // attempts are not recorded.
  bool allow(const std::string& key, std::size_t max, std::chrono::seconds window,
             Clock::time_point now = Clock::now());
  // Takes back the newest attempt of `key`: one that turned out right does not count against it.
  void refund(const std::string& key);
  // Keys seen and not yet expired (for tests of the clean-up).
  std::size_t size();

 private:
  struct Hits {
    std::deque<Clock::time_point> times;
    std::chrono::seconds window{};
  };
  void sweep(Clock::time_point now);

  std::mutex mutex_;
  std::unordered_map<std::string, Hits> hits_;
  std::size_t sweepAt_ = 1024;
};

}  // namespace svc
