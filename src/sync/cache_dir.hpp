// The transform cache directory: the per-user cache folder of the program joined with
// "upload-transforms". The transform writes its JPEG copies there; the clean-up deletes them.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace lumeno::sync {

// Not created here (the transform creates it before each write). The error is the reason only;
// callers prefix it with "no cache directory: ".
std::expected<std::filesystem::path, std::string> transform_cache_dir();

}  // namespace lumeno::sync
