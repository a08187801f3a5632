// The folder scan: the photo files under a folder the user picked, the photo-like files this build
// will not take, and a count of everything else. Reads directory entries and metadata only.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "sync/records.hpp"

namespace lumeno::sync {

// Fails with "cannot read {root}: {error}" or "scan error: {error}". `files` come sorted by the
// bytes of relPath; `skipped` in walk order.
std::expected<CandidateList, std::string> scan_folder(std::string_view root);

}  // namespace lumeno::sync
