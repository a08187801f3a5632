// The transform cache directory: "upload-transforms" inside the program's per-user cache folder,
// which the shell finds and hands to the engine when its commands are registered. The transform
// writes its JPEG copies there; the clean-up deletes them.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace lumeno::sync {

// The per-user cache folder, or the reason there is none.
using UserCacheDir = std::expected<std::filesystem::path, std::string>;

// Not created here (the transform creates it before each write). The error is the reason only;
// callers prefix it with "no cache directory: ".
[[nodiscard]] std::expected<std::filesystem::path, std::string> transform_cache_dir(
    const UserCacheDir& user_cache);

}  // namespace lumeno::sync
