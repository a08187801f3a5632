// Grid thumbnails made ahead of any request. The confirm of an upload hands over a photo the
// service can read; a few worker threads make its thumbnail at Background priority, so the first
// look at a freshly uploaded album finds most of them made. Handing over never waits: the queue
// is bounded, and past its capacity the photo waiting longest is dropped (its thumbnail is made on
// first request, as without this queue). The newest photo is made first, because the grid shows
// the newest first. The workers never touch the database, and nothing fails for them: a photo
// deleted meanwhile is skipped, one that does not decode is logged.
//
// Previews are not made ahead: each holds several times a thumbnail's memory and is asked for one
// photo at a time, when the viewer opens it.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace svc::thumbs {

struct AheadJob {
  std::filesystem::path source;  // the uploaded bytes
  std::string format;            // as detected at confirm ("jpeg", "heif", ...)
  std::filesystem::path cached;  // where the thumbnail is kept
};

class ThumbnailQueue {
 public:
  // `workers` threads; at most `capacity` photos wait.
  ThumbnailQueue(std::size_t workers, std::size_t capacity);
  ThumbnailQueue(const ThumbnailQueue&) = delete;
  ThumbnailQueue& operator=(const ThumbnailQueue&) = delete;
  ~ThumbnailQueue();

  // Queues `job` and returns at once; after stop() it is dropped.
  void add(AheadJob job);

  // Drops what waits, lets each worker end the thumbnail it is making, and joins them: nothing is
  // made once this returns. For the end of the service; the destructor calls it too.
  void stop();

  struct Counts {
    std::size_t waiting = 0;  // queued, not started
    std::size_t making = 0;   // taken by a worker
    std::uint64_t made = 0;
    std::uint64_t skipped = 0;  // made already, being made for a request, or the file deleted
    std::uint64_t failed = 0;   // logged
    std::uint64_t dropped = 0;  // the queue was full, or stopped
  };
  // A consistent snapshot: a job handed over is always in `waiting` or `making` until counted as
  // done, so both at zero means every photo handed over so far has been dealt with.
  Counts counts();

 private:
  void serve();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<AheadJob> jobs_;
  std::size_t capacity_;
  bool stopping_ = false;
  Counts counts_;
  std::vector<std::thread> workers_;
};

}  // namespace svc::thumbs
