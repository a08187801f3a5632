// The owner of one inotify instance: directory watches and the events read from it, with the
// kernel's "events were dropped" signal (IN_Q_OVERFLOW) passed on as it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <unordered_set>
#include <vector>

#include "common/unique_fd.hpp"

namespace lumeno::watch {

class Inotify {
 public:
  // With `max_watches`, a watch beyond that many is refused with ENOSPC, as the kernel refuses one
  // beyond the user's limit (fs.inotify.max_user_watches); 0 leaves only the kernel's limit. Tests
  // reach the limit this way instead of lowering the machine's.
  [[nodiscard]] static std::expected<Inotify, std::string> create(std::size_t max_watches = 0);

  int fd() const { return fd_.get(); }

  // The watch of one directory (the same number again for a directory already watched); the
  // error is the errno (ENOSPC when the user's watch limit is reached).
  [[nodiscard]] std::expected<int, int> add_directory(const std::string& path);
  void remove(int wd);

  struct Event {
    int wd = -1;
    std::uint32_t mask = 0;
    std::string name;
  };
  // Everything waiting, without blocking.
  std::vector<Event> read();

 private:
  Inotify(UniqueFd fd, std::size_t max_watches) : fd_(std::move(fd)), max_watches_(max_watches) {}
  UniqueFd fd_;
  std::size_t max_watches_;
  std::unordered_set<int> watches_;  // counted only with a cap
};

}  // namespace lumeno::watch
