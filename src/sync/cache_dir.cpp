// transform_cache_dir on top of the XDG cache folder ($XDG_CACHE_HOME or ~/.cache, then the
// bundle identifier).
#include "sync/cache_dir.hpp"

#include "shell/user_dirs.hpp"

namespace lumeno::sync {

std::expected<std::filesystem::path, std::string> transform_cache_dir() {
  auto base = shell::user_cache_dir();
  if (!base) return std::unexpected(std::move(base.error()));
  return *base / "upload-transforms";
}

}  // namespace lumeno::sync
