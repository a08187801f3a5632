// Attempt counting for the rate limits.
#include "rate_limit.hpp"

namespace svc {

bool RateLimiter::allow(const std::string& key, std::size_t max, std::chrono::seconds window,
                        Clock::time_point now) {
  std::lock_guard guard(mutex_);
  auto& hits = hits_[key];
  while (!hits.empty() && now - hits.front() >= window) hits.pop_front();
  // Refused attempts are not recorded, so a caller who waits out the window gets in again.
  if (hits.size() >= max) return false;
  hits.push_back(now);
  return true;
}

}  // namespace svc
