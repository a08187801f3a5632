// A per-user lock file that only one running program can hold: the single-instance safety net for
// sessions without a message bus, where the application identifier alone cannot tell.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace lumeno::gtk {

class InstanceLock {
 public:
  // Fails when another process holds the lock, or the file cannot be opened.
  static std::expected<InstanceLock, std::string> acquire(const std::filesystem::path& file);
  InstanceLock(InstanceLock&& other) noexcept;
  InstanceLock& operator=(InstanceLock&&) = delete;
  InstanceLock(const InstanceLock&) = delete;
  ~InstanceLock();

 private:
  explicit InstanceLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace lumeno::gtk
