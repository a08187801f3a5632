// The owner of one inotify instance: directory watches and the events read from it, with the
// kernel's "events were dropped" signal (IN_Q_OVERFLOW) passed on as it is.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "common/unique_fd.hpp"

namespace lumeno::watch {

class Inotify {
 public:
  [[nodiscard]] static std::expected<Inotify, std::string> create();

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
  explicit Inotify(UniqueFd fd) : fd_(std::move(fd)) {}
  UniqueFd fd_;
};

}  // namespace lumeno::watch
