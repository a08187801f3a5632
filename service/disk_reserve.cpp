// The room kept back for deleting, and the start-up check that the data folder can be written.
#include "disk_reserve.hpp"

#include <fcntl.h>
#include <fmt/core.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

#include "common/unique_fd.hpp"

namespace svc {

DiskReserve::DiskReserve(std::filesystem::path file, std::uint64_t bytes)
    : file_(std::move(file)), bytes_(bytes) {
  // Failing to reserve is not fatal: held_ stays false and beforeRequest tries again once there is
  // room.
  held_ = make();
  if (!held_) {
    fmt::print(stderr, "[storage] cannot keep {} MiB back in {}: the disk is full\n", bytes_ >> 20,
               file_.parent_path().string());
  }
}

bool DiskReserve::make() {
  // Opened without O_TRUNC, so a reserve left by an earlier run keeps its blocks and
  // posix_fallocate adds just what is missing.
  const lumeno::UniqueFd fd(::open(file_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
  if (fd.get() < 0) return false;
  // Blocks of its own: a sparse file would give nothing back.
  if (::posix_fallocate(fd.get(), 0, static_cast<off_t>(bytes_)) != 0) {
    std::error_code ec;
    std::filesystem::remove(file_, ec);
    return false;
  }
  return true;
}

std::uint64_t DiskReserve::freeBytes() const {
  struct statvfs fs {};
  // A failed query counts as a full disk: a delete then gives up a held reserve, and none is made
  // anew.
  if (::statvfs(file_.parent_path().c_str(), &fs) != 0) return 0;
  return static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize;
}

void DiskReserve::beforeRequest(bool deletes) {
  const std::lock_guard guard(mutex_);
  const auto free = freeBytes();
  if (held_ && deletes && free < bytes_) {
    std::error_code ec;
    std::filesystem::remove(file_, ec);
    held_ = false;
    fmt::print(stderr, "[storage] the disk is nearly full: gave up the room kept for deleting\n");
  } else if (!held_ && free >= 2 * bytes_) {
    // Twice the size keeps this from flapping. With 64 MiB, the reserve goes when under 64 are
    // free, which leaves under 128, so it is not remade until more is freed.
    held_ = make();
  }
}

bool DiskReserve::held() {
  const std::lock_guard guard(mutex_);
  return held_;
}

std::optional<std::string> cannotWriteIn(const std::filesystem::path& dir) {
  const auto probe = dir / ".write-check";
  const lumeno::UniqueFd fd(::open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  if (fd.get() >= 0) {
    ::unlink(probe.c_str());
    return std::nullopt;
  }
  const int error = errno;
  // A full disk or used-up quota is not reported as unwritable, so start-up can go on and deleting
  // can make room.
  if (error == ENOSPC || error == EDQUOT) return std::nullopt;
  return std::string(std::strerror(error));
}

}  // namespace svc
