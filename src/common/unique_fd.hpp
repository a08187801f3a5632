// The owner of one POSIX file descriptor: closed when the owner goes, unless released first.
#pragma once

#include <unistd.h>

#include <utility>

namespace lumeno {

class UniqueFd {
 public:
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      if (fd_ >= 0) ::close(fd_);
      fd_ = other.release();
    }
    return *this;
  }
  ~UniqueFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // For callers that must see close()'s own answer (a late write error, for example).
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

}  // namespace lumeno
