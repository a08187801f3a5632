// A per-user lock file that only one running program can hold: the single-instance safety net for
// sessions without a message bus, where the application identifier alone cannot tell.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "common/unique_fd.hpp"

namespace lumeno::gtk {

// Why the lock was not taken: another process holds it, or the file could not be made or locked
// (the message says which and why).
struct LockError {
  enum class Kind { kHeldElsewhere, kUnavailable };
  Kind kind;
  std::string message;
};

class InstanceLock {
 public:
  [[nodiscard]] static std::expected<InstanceLock, LockError> acquire(
      const std::filesystem::path& file);

 private:
  explicit InstanceLock(UniqueFd fd) : fd_(std::move(fd)) {}
  UniqueFd fd_;
};

}  // namespace lumeno::gtk
