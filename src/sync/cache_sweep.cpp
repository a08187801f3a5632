// sweep_stale_transforms: one pass over the cache folder, by its descriptor, never following links.
#include "sync/cache_sweep.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string_view>

#include "common/unique_fd.hpp"

namespace lumeno::sync {
namespace {

bool is_hex(std::string_view s) {
  return !s.empty() && s.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// "{stem}-{time in hex}-{counter in hex}.jpg", as output_file_name makes them.
bool is_copy_name(std::string_view name) {
  if (!name.ends_with(".jpg")) return false;
  name.remove_suffix(4);
  const auto counter_at = name.rfind('-');
  if (counter_at == std::string_view::npos || !is_hex(name.substr(counter_at + 1))) return false;
  name = name.substr(0, counter_at);
  const auto time_at = name.rfind('-');
  return time_at != std::string_view::npos && is_hex(name.substr(time_at + 1));
}

}  // namespace

std::uint64_t sweep_stale_transforms(const std::filesystem::path& cache_dir, std::time_t before) {
  UniqueFd fd(::open(cache_dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (fd.get() < 0) return 0;
  const int dir_fd = fd.get();
  DirPtr dir(::fdopendir(dir_fd));
  if (!dir) return 0;
  // The stream owns the descriptor from here on.
  static_cast<void>(fd.release());
  std::uint64_t deleted = 0;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string_view name = entry->d_name;
    if (!is_copy_name(name)) continue;
    struct stat st {};
    if (::fstatat(dir_fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(st.st_mode) || st.st_mtime >= before) continue;
    if (::unlinkat(dir_fd, entry->d_name, 0) == 0) ++deleted;
  }
  return deleted;
}

}  // namespace lumeno::sync
