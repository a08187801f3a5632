// The workers that make thumbnails ahead of requests.
#include "thumbnail_queue.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <exception>

#include "thumbnails.hpp"

namespace svc::thumbs {

namespace {

enum class Outcome { Made, Skipped, Failed };

Outcome makeAhead(const AheadJob& job) {
  std::error_code ec;
  // A request came first.
  if (std::filesystem::exists(job.cached, ec)) return Outcome::Skipped;
  std::string error;
  // The worker must outlive anything a photo can do: a throw out of it would end the service.
  try {
    const auto made =
        cachedVariant(job.source, job.format, Variant::Thumbnail, job.cached, Priority::Background);
    if (made) return Outcome::Made;
    // Deleted meanwhile, or a request is making it: nothing went wrong.
    const auto why = made.error().why;
    if (why == NotMade::Why::SourceGone || why == NotMade::Why::BeingMade) return Outcome::Skipped;
    error = made.error().message;
  } catch (const std::exception& e) {
    error = e.what();
  }
  fmt::print(stderr, "[thumbnails] no thumbnail made ahead for {}: {}\n",
             job.source.filename().string(), error);
  return Outcome::Failed;
}

}  // namespace

ThumbnailQueue::ThumbnailQueue(std::size_t workers, std::size_t capacity)
    : capacity_(std::max<std::size_t>(1, capacity)) {
  try {
    for (std::size_t i = 0; i < std::max<std::size_t>(1, workers); ++i)
      workers_.emplace_back([this] { serve(); });
  } catch (...) {
    // No destructor runs for a constructor that throws, and a joinable thread must not be left.
    stop();
    throw;
  }
}

ThumbnailQueue::~ThumbnailQueue() {
  stop();
}

void ThumbnailQueue::add(AheadJob job) {
  {
    const std::lock_guard lock(mutex_);
    if (stopping_) {
      ++counts_.dropped;
      return;
    }
    if (jobs_.size() >= capacity_) {
      jobs_.pop_front();
      ++counts_.dropped;
    }
    jobs_.push_back(std::move(job));
    counts_.waiting = jobs_.size();
  }
  wake_.notify_one();
}

void ThumbnailQueue::stop() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
    counts_.dropped += jobs_.size();
    jobs_.clear();
    counts_.waiting = 0;
  }
  wake_.notify_all();
  for (auto& worker : workers_) {
    if (worker.joinable()) worker.join();
  }
}

ThumbnailQueue::Counts ThumbnailQueue::counts() {
  const std::lock_guard lock(mutex_);
  return counts_;
}

void ThumbnailQueue::serve() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
    if (stopping_) return;
    auto job = std::move(jobs_.back());
    jobs_.pop_back();
    counts_.waiting = jobs_.size();
    ++counts_.making;
    lock.unlock();
    const auto outcome = makeAhead(job);
    lock.lock();
    --counts_.making;
    switch (outcome) {
      case Outcome::Made:
        ++counts_.made;
        break;
      case Outcome::Skipped:
        ++counts_.skipped;
        break;
      case Outcome::Failed:
        ++counts_.failed;
        break;
    }
  }
}

}  // namespace svc::thumbs
