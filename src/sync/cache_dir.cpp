// transform_cache_dir: the engine's own folder inside the per-user cache folder.
#include "sync/cache_dir.hpp"

namespace lumeno::sync {

std::expected<std::filesystem::path, std::string> transform_cache_dir(
    const UserCacheDir& user_cache) {
  if (!user_cache) return std::unexpected(user_cache.error());
  return *user_cache / "upload-transforms";
}

}  // namespace lumeno::sync
