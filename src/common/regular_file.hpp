// Opening a file that a caller named, for reading. The path must reach the system as it was given
// (a NUL inside would cut it short and name another file), and the file must be a regular one:
// the open itself never blocks, so a FIFO or a device named like a photo is refused instead of
// holding a worker forever, and the size is known before a single byte is read.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <expected>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "common/unique_fd.hpp"

namespace lumeno {

inline constexpr std::string_view kNulInPath = "the path contains a NUL character";
inline constexpr std::string_view kNotRegular = "not a regular file";

inline bool has_nul(std::string_view path) {
  return path.find('\0') != std::string_view::npos;
}

struct RegularFile {
  UniqueFd fd;
  std::uint64_t size = 0;
};

// Fails with the whole message: "cannot open {path}: {reason}" (a NUL in the path, a missing or
// unreadable file, a folder, anything but a regular file) or "cannot stat {path}: {reason}".
[[nodiscard]] inline std::expected<RegularFile, std::string> open_regular_file(
    std::string_view path) {
  if (has_nul(path)) return std::unexpected(fmt::format("cannot open {}: {}", path, kNulInPath));
  const std::string path_z(path);
  UniqueFd fd(::open(path_z.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (fd.get() < 0) {
    return std::unexpected(fmt::format("cannot open {}: {}", path, std::strerror(errno)));
  }
  struct stat metadata {};
  if (::fstat(fd.get(), &metadata) != 0) {
    return std::unexpected(fmt::format("cannot stat {}: {}", path, std::strerror(errno)));
  }
  // Linux opens a folder for reading; it is refused here like a missing file.
  if (S_ISDIR(metadata.st_mode)) {
    return std::unexpected(fmt::format("cannot open {}: {}", path, std::strerror(EISDIR)));
  }
  if (!S_ISREG(metadata.st_mode)) {
    return std::unexpected(fmt::format("cannot open {}: {}", path, kNotRegular));
  }
  // From here on reads wait for the disk as usual.
  if (const int flags = ::fcntl(fd.get(), F_GETFL); flags >= 0) {
    ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
  }
  return RegularFile{std::move(fd), static_cast<std::uint64_t>(metadata.st_size)};
}

}  // namespace lumeno
