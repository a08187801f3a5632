// Attempt counting for the rate limits.
#include "rate_limit.hpp"

#include <algorithm>

namespace svc {

bool RateLimiter::allow(const std::string& key, std::size_t max, std::chrono::seconds window,
                        Clock::time_point now) {
  std::lock_guard guard(mutex_);
  // Keys of attempts long past are dropped now and then, so many distinct keys (one per guessed
  // identifier, say) cannot grow the table without bound.
  if (hits_.size() >= sweepAt_) sweep(now);
  auto& hits = hits_[key];
  hits.window = window;
  while (!hits.times.empty() && now - hits.times.front() >= window) hits.times.pop_front();
  // Refused attempts are not recorded, so a caller who waits out the window gets in again.
  if (hits.times.size() >= max) return false;
  hits.times.push_back(now);
  return true;
}

void RateLimiter::refund(const std::string& key) {
  std::lock_guard guard(mutex_);
  const auto it = hits_.find(key);
  if (it != hits_.end() && !it->second.times.empty()) it->second.times.pop_back();
}

std::size_t RateLimiter::size() {
  std::lock_guard guard(mutex_);
  return hits_.size();
}

void RateLimiter::sweep(Clock::time_point now) {
  std::erase_if(hits_, [&](const auto& entry) {
    const auto& hits = entry.second;
    return hits.times.empty() || now - hits.times.back() >= hits.window;
  });
  // Live keys stay; the next sweep waits until the table has doubled again.
  sweepAt_ = std::max<std::size_t>(1024, hits_.size() * 2);
}

}  // namespace svc
