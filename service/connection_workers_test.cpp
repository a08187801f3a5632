// Connection workers: every waiting connection gets a thread up to the ceiling, the rest wait for
// one, and idle threads beyond those kept end.
#include "connection_workers.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace {

using namespace std::chrono_literals;

void waitUntil(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!done() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
}

}  // namespace

TEST(ConnectionWorkers, BlockedConnectionsEachHoldAThreadUpToTheCeiling) {
  svc::ConnectionWorkers workers(200, 2, 50ms);
  std::promise<void> release;
  auto released = release.get_future().share();
  std::atomic<int> started{0};
  // 150 connections that all wait, as slow clients do: each has its own thread...
  for (int i = 0; i < 150; ++i) {
    workers.enqueue([&] {
      ++started;
      released.wait();
    });
  }
  waitUntil([&] { return started == 150; });
  EXPECT_EQ(started, 150);
  // ...and one more is still served.
  std::promise<void> served;
  workers.enqueue([&] { served.set_value(); });
  EXPECT_EQ(served.get_future().wait_for(10s), std::future_status::ready);
  release.set_value();
  // Idle threads end, down to those kept.
  waitUntil([&] { return workers.threads() == 2; });
  EXPECT_EQ(workers.threads(), 2U);
}

TEST(ConnectionWorkers, PastTheCeilingConnectionsWaitForAThreadAndShutdownRunsThem) {
  std::atomic<int> ran{0};
  {
    svc::ConnectionWorkers workers(3, 0, 1h);
    std::promise<void> release;
    auto released = release.get_future().share();
    for (int i = 0; i < 10; ++i) {
      workers.enqueue([&] {
        released.wait();
        ++ran;
      });
    }
    EXPECT_EQ(workers.threads(), 3U);
    EXPECT_EQ(ran, 0);
    release.set_value();
    workers.shutdown();
    EXPECT_EQ(ran, 10);
    EXPECT_EQ(workers.threads(), 0U);
  }
  EXPECT_EQ(ran, 10);
}
