// Clean-up of the transform cache: deletes the JPEG copies the caller names, and nothing that lies
// outside the cache directory, however the path is spelled.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace lumeno::sync {

// Deletes each path that begins, component by component, with `cache_dir` and really resolves to
// an entry inside it; returns how many were deleted. Every other path is passed over silently.
std::uint64_t cleanup_transforms(const std::filesystem::path& cache_dir,
                                 const std::vector<std::string>& paths);

}  // namespace lumeno::sync
