// The sweep of the transform cache at the program's start: copies that a run left behind when it
// was killed, or that a failed clean-up missed. Nothing refers to them by then: the journal keeps
// no copy, and a resumed run re-encodes.
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>

namespace lumeno::sync {

// Deletes each regular file directly in `cache_dir` that is named like a transform's copy
// ("{stem}-{hex}-{hex}.jpg") and was last written before `before` (seconds since the epoch); links,
// folders and other names are left alone. Returns how many were deleted; a missing folder is 0.
std::uint64_t sweep_stale_transforms(const std::filesystem::path& cache_dir, std::time_t before);

}  // namespace lumeno::sync
