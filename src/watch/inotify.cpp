// inotify calls. Content writes (IN_MODIFY) are not asked for: a file being written is already
// looked at on every settle tick, and a big copy would otherwise flood the queue with one event
// per write.
#include "watch/inotify.hpp"

#include <sys/inotify.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

namespace lumeno::watch {

std::expected<Inotify, std::string> Inotify::create(std::size_t max_watches) {
  UniqueFd fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  if (fd.get() < 0) {
    return std::unexpected(fmt::format("cannot watch folders: {}", std::strerror(errno)));
  }
  return Inotify(std::move(fd), max_watches);
}

std::expected<int, int> Inotify::add_directory(const std::string& path) {
  constexpr std::uint32_t kMask = IN_CREATE | IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM |
                                  IN_DELETE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF |
                                  IN_ONLYDIR | IN_EXCL_UNLINK;
  const int wd = ::inotify_add_watch(fd_.get(), path.c_str(), kMask);
  if (wd < 0) return std::unexpected(errno);
  if (max_watches_ != 0 && !watches_.contains(wd)) {
    if (watches_.size() >= max_watches_) {
      ::inotify_rm_watch(fd_.get(), wd);
      return std::unexpected(ENOSPC);
    }
    watches_.insert(wd);
  }
  return wd;
}

void Inotify::remove(int wd) {
  ::inotify_rm_watch(fd_.get(), wd);
  watches_.erase(wd);
}

std::vector<Inotify::Event> Inotify::read() {
  std::vector<Event> events;
  alignas(inotify_event) char buffer[64 * 1024];
  while (true) {
    const ssize_t got = ::read(fd_.get(), buffer, sizeof buffer);
    if (got <= 0) return events;
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      Event out{event->wd, event->mask, {}};
      // The watch is gone: its directory was deleted or unmounted, or it was removed.
      if (event->mask & IN_IGNORED) watches_.erase(event->wd);
      if (event->len > 0) out.name = event->name;  // NUL-padded
      events.push_back(std::move(out));
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
}

}  // namespace lumeno::watch
