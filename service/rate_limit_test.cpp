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

TEST(RateLimiter, RefundedAttemptsDoNotCount) {
  svc::RateLimiter limiter;
  const auto t0 = svc::RateLimiter::Clock::time_point{} + 1h;
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(limiter.allow("k", 2, 60s, t0));
    limiter.refund("k");
  }
  EXPECT_TRUE(limiter.allow("k", 2, 60s, t0));
  EXPECT_TRUE(limiter.allow("k", 2, 60s, t0));
  EXPECT_FALSE(limiter.allow("k", 2, 60s, t0));
}

TEST(RateLimiter, ExpiredKeysAreDroppedAsTheTableGrows) {
  svc::RateLimiter limiter;
  const auto t0 = svc::RateLimiter::Clock::time_point{} + 1h;
  for (int i = 0; i < 1023; ++i) limiter.allow("old" + std::to_string(i), 1, 60s, t0);
  limiter.allow("recent", 1, 60s, t0 + 30s);
  EXPECT_EQ(limiter.size(), 1024U);
  // Past the old keys' window, the next new key sweeps them out; the recent one stays limited.
  limiter.allow("new", 1, 60s, t0 + 61s);
  EXPECT_EQ(limiter.size(), 2U);
  EXPECT_FALSE(limiter.allow("recent", 1, 60s, t0 + 62s));
}
