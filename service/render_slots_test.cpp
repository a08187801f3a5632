// The slots' priority rule: a waiting request goes before waiting background work, background work
// never holds more than its share while requests may take every slot, and background work held
// back by requests goes on once they have their slots.
#include "render_slots.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <semaphore>
#include <thread>
#include <vector>

namespace svc::thumbs {
namespace {

using namespace std::chrono_literals;

// Takes a slot on a thread of its own and keeps it until released.
class Taker {
 public:
  Taker(RenderSlots& slots, Priority priority)
      : thread_([this, &slots, priority] {
          const auto lease = slots.acquire(priority);
          holds_ = true;
          release_.acquire();
        }) {}
  Taker(const Taker&) = delete;
  Taker& operator=(const Taker&) = delete;
  ~Taker() {
    release();
    thread_.join();
  }

  // Has had its slot (it may have given it back since).
  bool holds() const { return holds_.load(); }
  bool waitForSlot() const {
    for (auto waited = 0ms; waited < 5s; waited += 1ms) {
      if (holds()) return true;
      std::this_thread::sleep_for(1ms);
    }
    return false;
  }
  // Gives the slot back soon after, without waiting for it.
  void release() {
    if (!released_.exchange(true)) release_.release();
  }

 private:
  std::atomic<bool> holds_{false};
  std::atomic<bool> released_{false};
  std::binary_semaphore release_{0};
  std::thread thread_;
};

// The takers of one test, all given back and joined oldest first when it ends, so one still
// waiting (the test failed) gets its slot from those before it and ends too.
class Takers {
 public:
  explicit Takers(RenderSlots& slots) : slots_(slots) {}
  Takers(const Takers&) = delete;
  Takers& operator=(const Takers&) = delete;
  ~Takers() {
    for (auto& taker : all_) taker->release();
    for (auto& taker : all_) taker.reset();
  }
  Taker& add(Priority priority) {
    return *all_.emplace_back(std::make_unique<Taker>(slots_, priority));
  }

 private:
  RenderSlots& slots_;
  std::vector<std::unique_ptr<Taker>> all_;
};

// Until `requests` and `background` callers wait on `slots`.
bool waitForWaiting(RenderSlots& slots, std::size_t requests, std::size_t background) {
  for (auto waited = 0ms; waited < 5s; waited += 1ms) {
    const auto now = slots.waiting();
    if (now.requests == requests && now.background == background) return true;
    std::this_thread::sleep_for(1ms);
  }
  return false;
}

TEST(RenderSlots, WaitingRequestGoesFirstThenBackgroundIsWoken) {
  RenderSlots slots(2, 1);
  Takers takers(slots);
  auto& first = takers.add(Priority::Request);
  auto& second = takers.add(Priority::Request);
  ASSERT_TRUE(first.waitForSlot() && second.waitForSlot());
  auto& background = takers.add(Priority::Background);
  ASSERT_TRUE(waitForWaiting(slots, 0, 1));
  auto& request = takers.add(Priority::Request);
  ASSERT_TRUE(waitForWaiting(slots, 1, 1));

  // One slot comes free: the request gets it, though the background caller waited longer.
  first.release();
  ASSERT_TRUE(request.waitForSlot());
  std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(background.holds());

  // Two come free at once while another request waits: it takes one, and the background caller
  // must not stay asleep beside the other.
  auto& last = takers.add(Priority::Request);
  ASSERT_TRUE(waitForWaiting(slots, 1, 1));
  second.release();
  request.release();
  EXPECT_TRUE(last.waitForSlot());
  EXPECT_TRUE(background.waitForSlot());
}

TEST(RenderSlots, BackgroundKeepsToItsShareRequestsDoNot) {
  RenderSlots slots(2, 1);
  Takers takers(slots);
  auto& background = takers.add(Priority::Background);
  ASSERT_TRUE(background.waitForSlot());
  auto& more = takers.add(Priority::Background);
  ASSERT_TRUE(waitForWaiting(slots, 0, 1));
  // The slot background work may not take is a request's at once.
  auto& request = takers.add(Priority::Request);
  ASSERT_TRUE(request.waitForSlot());
  EXPECT_FALSE(more.holds());

  // A request's slot coming free does not raise the share; background's own does.
  request.release();
  std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(more.holds());
  background.release();
  EXPECT_TRUE(more.waitForSlot());
}

}  // namespace
}  // namespace svc::thumbs
