// The hashing pool runs work on its own threads, and refuses work beyond its queue at once.
#include "hashing_pool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>

TEST(HashingPool, RunsJobsAndRefusesBeyondItsQueue) {
  svc::HashingPool pool(1, 1);
  std::promise<void> release;
  auto released = release.get_future().share();
  std::atomic<bool> started{false};
  // The one worker is busy with this job...
  auto busy = std::async(std::launch::async, [&] {
    return pool.run([&] {
      started = true;
      released.wait();
    });
  });
  while (!started) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // ...this one waits in the queue...
  int ran = 0;
  auto queued = std::async(std::launch::async, [&] { return pool.run([&] { ran = 1; }); });
  while (pool.waiting() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // ...and this one finds the queue full.
  EXPECT_FALSE(pool.run([] {}));
  release.set_value();
  EXPECT_TRUE(busy.get());
  EXPECT_TRUE(queued.get());
  EXPECT_EQ(ran, 1);
  EXPECT_TRUE(pool.run([&] { ran = 2; }));
  EXPECT_EQ(ran, 2);
}
