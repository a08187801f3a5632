// The sliding window: refusal at the limit, and recovery once old attempts age out.
#include "rate_limit.hpp"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

TEST(RateLimiter, RefusesBeyondMaxAndRecoversAfterWindow) {
  svc::RateLimiter limiter;
  const auto t0 = svc::RateLimiter::Clock::time_point{} + 1h;
  EXPECT_TRUE(limiter.allow("k", 2, 60s, t0));
  EXPECT_TRUE(limiter.allow("k", 2, 60s, t0 + 10s));
  EXPECT_FALSE(limiter.allow("k", 2, 60s, t0 + 20s));
  EXPECT_TRUE(limiter.allow("other", 2, 60s, t0 + 20s));
  // The first attempt has aged out; the refused one did not count.
  EXPECT_TRUE(limiter.allow("k", 2, 60s, t0 + 60s));
  EXPECT_FALSE(limiter.allow("k", 2, 60s, t0 + 61s));
}
