// The image memory: what could never fit is refused with the reason; the rest waits until it fits,
// in the order it asked, so a big reservation is not passed by small ones for ever.
#include "image_memory.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace svc::thumbs {
namespace {

using namespace std::chrono_literals;

TEST(ImageMemory, RefusesWhatCouldNeverFit) {
  ImageMemory memory(1 << 20);
  const auto refused = memory.reserve((1 << 20) + 1);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "it needs 2 MiB of image memory, more than the service's 1 MiB");
  EXPECT_TRUE(memory.reserve(1 << 20));
  EXPECT_EQ(memory.held(), 0U);
}

TEST(ImageMemory, WaitsForRoomInTheOrderAsked) {
  ImageMemory memory(10);
  std::optional<ImageMemory::Lease> first(*memory.reserve(6));
  std::mutex mutex;
  std::vector<char> order;
  auto take = [&](char name, std::uint64_t bytes) {
    return std::thread([&, name, bytes] {
      const auto lease = memory.reserve(bytes);
      const std::lock_guard guard(mutex);
      order.push_back(name);
    });
  };
  auto waitFor = [&](std::uint64_t count) {
    while (memory.waiting() < count) std::this_thread::sleep_for(1ms);
  };
  // 6 does not fit beside 6; 1 would, but waits its turn behind it.
  auto big = take('b', 6);
  waitFor(1);
  auto small = take('s', 1);
  waitFor(2);
  EXPECT_TRUE(order.empty());
  EXPECT_EQ(memory.held(), 6U);
  first.reset();
  big.join();
  small.join();
  EXPECT_EQ(order, (std::vector<char>{'b', 's'}));
  EXPECT_EQ(memory.held(), 0U);
}

}  // namespace
}  // namespace svc::thumbs
