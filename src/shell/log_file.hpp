// The program's log file in the per-user state folder: the lines it prints, each stamped with the
// time and stripped of secrets, in "lumeno.log" and up to three older files that it rotates through
// at 1 MiB, so the log a user sends is recent and never grows without bound.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "common/unique_fd.hpp"

namespace lumeno::shell {

inline constexpr std::string_view kLogFileName = "lumeno.log";
inline constexpr int kKeptLogFiles = 3;
inline constexpr std::int64_t kLogRotateBytes = 1 << 20;

class RotatingLogFile {
 public:
  [[nodiscard]] static std::expected<RotatingLogFile, std::string> open(
      std::filesystem::path folder, std::int64_t rotate_bytes = kLogRotateBytes);

  // One line without its newline; a failed write is dropped (a log must never stop the program).
  void write_line(std::string_view line);

  const std::filesystem::path& folder() const { return folder_; }

  RotatingLogFile(RotatingLogFile&& other) noexcept
      : folder_(std::move(other.folder_)),
        rotate_bytes_(other.rotate_bytes_),
        fd_(std::move(other.fd_)),
        size_(other.size_) {}

 private:
  RotatingLogFile(std::filesystem::path folder, std::int64_t rotate_bytes, UniqueFd fd,
                  std::int64_t size)
      : folder_(std::move(folder)), rotate_bytes_(rotate_bytes), fd_(std::move(fd)), size_(size) {}
  void rotate();

  std::filesystem::path folder_;
  std::int64_t rotate_bytes_;
  std::mutex mutex_;
  UniqueFd fd_;
  std::int64_t size_;
};

// The files of the log, newest first, that exist now.
[[nodiscard]] std::vector<std::filesystem::path> log_files(const std::filesystem::path& folder);

}  // namespace lumeno::shell
