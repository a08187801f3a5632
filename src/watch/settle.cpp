// The settle rule of settle.hpp.
#include "watch/settle.hpp"

#include <algorithm>
#include <limits>

namespace lumeno::watch {
namespace {

// Keeps a map of waiting paths, each with its last stamp, the steady time of its last change and
// whether a writer holds it open. Reported stamps enter through track(), which adds a path or
// notes a change; settled() then looks at each waiting path again and hands over those that are
// quiet by both the steady clock and their own file times.
std::int64_t ns_of(const struct timespec& t) {
  return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

constexpr std::int64_t kStuckWriterNs = 60LL * 1000 * 1000 * 1000;

// A copy that keeps the source's old modification time still gets a fresh status change time, so
// the later of the two shows the recent write.
std::int64_t newest(const FileStamp& stamp) {
  return std::max(stamp.mtime_ns, stamp.ctime_ns);
}

}  // namespace

FileStamp stamp_of(const struct stat& metadata) {
  return FileStamp{static_cast<std::uint64_t>(metadata.st_size), ns_of(metadata.st_mtim),
                   ns_of(metadata.st_ctim), static_cast<std::uint64_t>(metadata.st_ino)};
}

Instant instant_now() {
  using namespace std::chrono;
  return Instant{duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count(),
                 duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count()};
}

bool SettleTracker::quiet_on_disk(const FileStamp& stamp, Instant now) const {
  return newest(stamp) <= now.wall_ns - settle_ns_;
}

SettleTracker::Entry& SettleTracker::track(const std::string& path, const FileStamp& stamp,
                                           Instant now) {
  auto found = pending_.find(path);
  if (found == pending_.end()) {
    // An old file gets no change time, which settled() reads as endless quiet; a recent one starts
    // its wait now.
    return pending_
        .emplace(
            path,
            Entry{stamp, quiet_on_disk(stamp, now) ? std::nullopt : std::optional(now.steady_ns),
                  false})
        .first->second;
  }
  if (found->second.stamp != stamp) changed(found->second, stamp, now);
  return found->second;
}

// The pause is measured before the change time is overwritten: changes at 0 and 2500 ms with no
// writer holding the file give a longest pause of 2500 ms.
void SettleTracker::changed(Entry& entry, const FileStamp& stamp, Instant now) {
  // A stall while the writer holds the file is covered by waiting for its close.
  if (entry.changed_steady_ns && !entry.writing) {
    entry.longest_pause_ns =
        std::max(entry.longest_pause_ns, now.steady_ns - *entry.changed_steady_ns);
  }
  entry.stamp = stamp;
  entry.changed_steady_ns = now.steady_ns;
}

void SettleTracker::observe(const std::string& path, const FileStamp& stamp, Instant now) {
  track(path, stamp, now);
}

void SettleTracker::opened(const std::string& path, const FileStamp& stamp, Instant now) {
  Entry& entry = track(path, stamp, now);
  entry.writing = true;
  // Set even when the stamp looks old: without a change time the file would count as stuck at once
  // and go out while still open.
  entry.changed_steady_ns = now.steady_ns;
}

void SettleTracker::closed(const std::string& path, const FileStamp& stamp, Instant now) {
  // track() runs while the writing flag is still set, so a stall before the last write is not
  // learnt as a pause.
  track(path, stamp, now).writing = false;
}

void SettleTracker::forget(const std::string& path) {
  pending_.erase(path);
}

std::vector<std::pair<std::string, FileStamp>> SettleTracker::settled(Instant now, const Look& look,
                                                                      const Complete& complete) {
  std::vector<std::pair<std::string, FileStamp>> ready;
  for (auto it = pending_.begin(); it != pending_.end();) {
    auto current = look(it->first);
    if (!current) {
      it = pending_.erase(it);
      continue;
    }
    Entry& entry = it->second;
    if (*current != entry.stamp) {
      changed(entry, *current, now);
      ++it;
      continue;
    }
    const auto quiet_for = entry.changed_steady_ns ? now.steady_ns - *entry.changed_steady_ns
                                                   : std::numeric_limits<std::int64_t>::max();
    const bool stuck = quiet_for >= kStuckWriterNs;
    // A minute of quiet lifts the wait for the close, but not the need to outlast the longest
    // pause.
    const bool quiet_here =
        quiet_for >= settle_ns_ && quiet_for > entry.longest_pause_ns && (!entry.writing || stuck);
    // A time in the future (a skewed clock, a camera's own date) says nothing about writing: then
    // only the quiet seen here counts.
    const bool quiet_there =
        quiet_on_disk(entry.stamp, now) || newest(entry.stamp) > now.wall_ns + settle_ns_;
    // The completeness check comes last, so it runs just for files that passed both quiet tests
    // and are not stuck.
    if (quiet_here && quiet_there && (stuck || !complete || complete(it->first))) {
      ready.emplace_back(it->first, entry.stamp);
      it = pending_.erase(it);
    } else {
      ++it;
    }
  }
  return ready;
}

}  // namespace lumeno::watch
