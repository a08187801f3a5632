// When a file in a watched folder is ready to hand over: once its size, times and inode have
// stopped changing for the settle time. A file seen for the first time whose newest time
// (modification or status change) is already older than the settle time counts as quiet at once, so
// a start or a rescan hands over a folder of old files without waiting; a file still being copied
// keeps moving its times and waits. A file this watcher saw being created stays unready until its
// writer has closed it, so a copy that stalls for longer than the settle time is not handed over
// half-written (unless it then sits untouched for a minute: a writer that never closes is not
// waited for forever). A writer that pauses between pieces is learnt from: once a file has been
// quiet for a while and then changed again, it must stay quiet for longer than its longest pause.
// And a file the caller finds incomplete (a JPEG without its end marker) waits too, for at most
// the same minute. Pure logic with the clock and the file system passed in.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <sys/stat.h>

namespace lumeno::watch {

struct FileStamp {
  std::uint64_t size = 0;
  std::int64_t mtime_ns = 0;
  std::int64_t ctime_ns = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileStamp&) const = default;
};

FileStamp stamp_of(const struct stat& metadata);

// Wall time for comparing with file times, steady time for measuring quiet.
struct Instant {
  std::int64_t wall_ns = 0;
  std::int64_t steady_ns = 0;
};

Instant instant_now();

class SettleTracker {
 public:
  using Look = std::function<std::optional<FileStamp>(const std::string& path)>;
  // False while the file is not whole yet; asked only of files changed within the last minute.
  using Complete = std::function<bool(const std::string& path)>;

  explicit SettleTracker(std::chrono::milliseconds settle) : settle_ns_(settle.count() * 1000000) {}

  // A file was found by a scan or its metadata changed.
  void observe(const std::string& path, const FileStamp& stamp, Instant now);
  // A file was created (so a writer holds it open) or its writer closed it (or it was moved in).
  void opened(const std::string& path, const FileStamp& stamp, Instant now);
  void closed(const std::string& path, const FileStamp& stamp, Instant now);
  void forget(const std::string& path);

  // Looks at every waiting file again; returns (and stops tracking) the ones that have settled,
  // and drops the ones that are gone.
  std::vector<std::pair<std::string, FileStamp>> settled(Instant now, const Look& look,
                                                         const Complete& complete = nullptr);

  bool empty() const { return pending_.empty(); }
  std::size_t size() const { return pending_.size(); }

 private:
  struct Entry {
    FileStamp stamp;
    std::optional<std::int64_t> changed_steady_ns;  // none: quiet since before it was first seen
    bool writing = false;
    std::int64_t longest_pause_ns = 0;  // between two changes seen here
  };
  Entry& track(const std::string& path, const FileStamp& stamp, Instant now);
  static void changed(Entry& entry, const FileStamp& stamp, Instant now);
  bool quiet_on_disk(const FileStamp& stamp, Instant now) const;

  std::int64_t settle_ns_;
  std::unordered_map<std::string, Entry> pending_;
};

}  // namespace lumeno::watch
