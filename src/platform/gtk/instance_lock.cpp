// flock() ends with the process, so a crashed instance never leaves a stale lock behind.
#include "platform/gtk/instance_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include <fmt/format.h>

namespace lumeno::gtk {

// Opens the lock file, creating it and its folder when absent, and tries once for an exclusive
// flock without waiting. Success moves the descriptor into the InstanceLock, since the lock lasts
// only while that open file does.
std::expected<InstanceLock, LockError> InstanceLock::acquire(const std::filesystem::path& file) {
  const auto unavailable = [](std::string message) {
    return std::unexpected(LockError{LockError::Kind::kUnavailable, std::move(message)});
  };
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  if (ec)
    return unavailable(
        fmt::format("cannot create {}: {}", file.parent_path().string(), ec.message()));
  // O_CLOEXEC keeps a program started from here from inheriting the descriptor and holding the
  // lock after this process ends.
  UniqueFd fd(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  if (fd.get() < 0)
    return unavailable(fmt::format("cannot open {}: {}", file.string(), std::strerror(errno)));
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    // Saved at once, because building the message could overwrite errno.
    const int err = errno;
    if (err == EWOULDBLOCK) {
      return std::unexpected(
          LockError{LockError::Kind::kHeldElsewhere, "another instance is running"});
    }
    return unavailable(fmt::format("cannot lock {}: {}", file.string(), std::strerror(err)));
  }
  return InstanceLock(std::move(fd));
}

}  // namespace lumeno::gtk
