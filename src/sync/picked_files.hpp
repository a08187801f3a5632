// File inspection: the same CandidateList as the folder scan for paths picked one by one, where
// every path ends in `files` or in `skipped` with its reason.
#pragma once

#include <string>
#include <vector>

#include "sync/records.hpp"

namespace lumeno::sync {

// Never fails: problems with single paths become `skipped` entries. `ignored` is always 0. Of a
// RAW + JPEG pair picked from one folder only one is a file, the RAW one when `prefer_raw`
// (twins.hpp).
CandidateList inspect_files(const std::vector<std::string>& paths, bool prefer_raw = false);

}  // namespace lumeno::sync
