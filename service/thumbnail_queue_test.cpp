// The queue of thumbnails made ahead: a full queue drops its oldest and the newest is made first;
// a file that does not decode is logged and counted, one deleted meanwhile skipped quietly; stop
// drops what waits and nothing is made after it.
#include "thumbnail_queue.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "image/image.hpp"
#include "image/jpeg_encode.hpp"

namespace svc::thumbs {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class ThumbnailQueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("lumeno-queue-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
    // Large enough that making one takes far longer than handing over a few.
    lumeno::image::RgbImage image(2400, 1600);
    for (std::uint32_t y = 0; y < image.height; ++y) {
      for (std::uint32_t x = 0; x < image.width; ++x) {
        auto* px = image.row(y) + std::size_t{x} * 3;
        px[0] = static_cast<std::uint8_t>(x);
        px[1] = static_cast<std::uint8_t>(y);
        px[2] = static_cast<std::uint8_t>(x ^ y);
      }
    }
    photo_ = *lumeno::image::encode_jpeg_with_exif(image, 90, {});
  }
  void TearDown() override { fs::remove_all(dir_); }

  // A photo `name` and where its thumbnail goes.
  AheadJob job(const std::string& name, bool decodable = true) {
    const auto source = dir_ / name;
    std::vector<std::uint8_t> bytes = photo_;
    if (!decodable) bytes.resize(bytes.size() / 3);
    std::ofstream(source, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return {source, "jpeg", dir_ / (name + ".thumbnail.jpg")};
  }

  static ThumbnailQueue::Counts idle(ThumbnailQueue& queue) {
    for (auto waited = 0ms; waited < 30s; waited += 5ms) {
      const auto counts = queue.counts();
      if (counts.waiting == 0 && counts.making == 0) return counts;
      std::this_thread::sleep_for(5ms);
    }
    ADD_FAILURE() << "the queue never ran dry";
    return queue.counts();
  }

  fs::path dir_;
  std::vector<std::uint8_t> photo_;
};

TEST_F(ThumbnailQueueTest, FullQueueDropsTheOldestAndMakesTheNewestFirst) {
  std::vector<AheadJob> jobs;
  for (int i = 0; i < 10; ++i) jobs.push_back(job("photo" + std::to_string(i)));
  ThumbnailQueue queue(1, 3);
  // The one worker is busy while the ten are handed over, far faster than it makes one.
  queue.add(job("first"));
  for (auto waited = 0ms; queue.counts().making == 0 && waited < 5s; waited += 1ms) {
    std::this_thread::sleep_for(1ms);
  }
  for (const auto& j : jobs) queue.add(j);
  const auto counts = idle(queue);

  std::vector<int> made;
  for (int i = 0; i < 10; ++i) {
    if (fs::exists(jobs[static_cast<std::size_t>(i)].cached)) made.push_back(i);
  }
  EXPECT_EQ(made, (std::vector{7, 8, 9}));
  EXPECT_EQ(std::tuple(counts.made, counts.dropped), std::tuple(4u, 7u));
  ASSERT_EQ(made.size(), 3u);
  EXPECT_LT(fs::last_write_time(jobs[9].cached), fs::last_write_time(jobs[8].cached));
  EXPECT_LT(fs::last_write_time(jobs[8].cached), fs::last_write_time(jobs[7].cached));
}

TEST_F(ThumbnailQueueTest, FailuresAreLoggedAndDeletedFilesSkipped) {
  const auto good = job("good");
  const auto broken = job("broken", false);
  const auto deleted = job("deleted");
  fs::remove(deleted.source);
  ThumbnailQueue queue(1, 10);
  ::testing::internal::CaptureStderr();
  for (const auto& j : {good, broken, deleted}) queue.add(j);
  const auto counts = idle(queue);
  const auto log = ::testing::internal::GetCapturedStderr();

  EXPECT_EQ(std::tuple(counts.made, counts.failed, counts.skipped), std::tuple(1u, 1u, 1u));
  EXPECT_TRUE(fs::exists(good.cached));
  EXPECT_FALSE(fs::exists(broken.cached));
  EXPECT_FALSE(fs::exists(deleted.cached));
  EXPECT_NE(log.find("[thumbnails] no thumbnail made ahead for broken: "), std::string::npos)
      << log;
  EXPECT_EQ(log.find("deleted"), std::string::npos) << log;
}

TEST_F(ThumbnailQueueTest, NothingIsMadeAfterStop) {
  std::vector<AheadJob> jobs;
  for (int i = 0; i < 8; ++i) jobs.push_back(job("photo" + std::to_string(i)));
  ThumbnailQueue queue(2, 100);
  for (const auto& j : jobs) queue.add(j);
  queue.stop();
  const auto counts = queue.counts();
  EXPECT_EQ(std::tuple(counts.waiting, counts.making), std::tuple(0u, 0u));
  EXPECT_EQ(counts.made + counts.dropped, jobs.size());
  // What was under way at the stop is finished whole; the rest never starts.
  const auto present = [&] {
    std::size_t n = 0;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      if (entry.path().string().ends_with(".thumbnail.jpg")) ++n;
    }
    return n;
  };
  EXPECT_EQ(present(), counts.made);
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(present(), counts.made);
  queue.add(job("late"));
  EXPECT_EQ(queue.counts().dropped, counts.dropped + 1);
}

}  // namespace
}  // namespace svc::thumbs
