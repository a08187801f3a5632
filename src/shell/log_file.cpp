// Lines are written with one write(2) each on an O_APPEND descriptor, so a second launch that logs
// while forwarding to the running program interleaves whole lines with it.
#include "shell/log_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>

#include <fmt/chrono.h>
#include <fmt/format.h>

#include "shell/log_redaction.hpp"

namespace lumeno::shell {
namespace {

std::filesystem::path numbered(const std::filesystem::path& folder, int n) {
  return folder / (n == 0 ? std::string(kLogFileName) : fmt::format("{}.{}", kLogFileName, n));
}

std::expected<UniqueFd, std::string> open_current(const std::filesystem::path& folder) {
  const auto path = numbered(folder, 0);
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600));
  if (fd.get() < 0) {
    return std::unexpected(fmt::format("cannot open {}: {}", path.string(), std::strerror(errno)));
  }
  return fd;
}

}  // namespace

std::expected<RotatingLogFile, std::string> RotatingLogFile::open(std::filesystem::path folder,
                                                                  std::int64_t rotate_bytes) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec)
    return std::unexpected(fmt::format("cannot create {}: {}", folder.string(), ec.message()));
  ::chmod(folder.c_str(), 0700);
  auto fd = open_current(folder);
  if (!fd) return std::unexpected(fd.error());
  struct stat st {};
  const std::int64_t size = ::fstat(fd->get(), &st) == 0 ? st.st_size : 0;
  return RotatingLogFile(std::move(folder), rotate_bytes, std::move(*fd), size);
}

void RotatingLogFile::write_line(std::string_view line) {
  const auto now = std::chrono::system_clock::now();
  const auto seconds = std::chrono::floor<std::chrono::seconds>(now);
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now - seconds).count();
  const auto text =
      fmt::format("{:%Y-%m-%dT%H:%M:%S}.{:03}Z {}\n", seconds, millis, redact_secrets(line));
  std::lock_guard lock(mutex_);
  if (fd_.get() < 0) return;
  if (size_ > 0 && size_ + static_cast<std::int64_t>(text.size()) > rotate_bytes_) rotate();
  if (fd_.get() < 0) return;
  const auto written = ::write(fd_.get(), text.data(), text.size());
  if (written > 0) size_ += written;
}

void RotatingLogFile::rotate() {
  std::error_code ec;
  std::filesystem::remove(numbered(folder_, kKeptLogFiles), ec);
  for (int n = kKeptLogFiles - 1; n >= 0; --n) {
    std::filesystem::rename(numbered(folder_, n), numbered(folder_, n + 1), ec);
  }
  auto fd = open_current(folder_);
  fd_ = fd ? std::move(*fd) : UniqueFd();
  size_ = 0;
}

std::vector<std::filesystem::path> log_files(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> files;
  for (int n = 0; n <= kKeptLogFiles; ++n) {
    std::error_code ec;
    if (std::filesystem::is_regular_file(numbered(folder, n), ec))
      files.push_back(numbered(folder, n));
  }
  return files;
}

}  // namespace lumeno::shell
