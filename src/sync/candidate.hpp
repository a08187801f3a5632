// build_candidate: the FileCandidate record of one photo file from its metadata (following links),
// or nothing when the name is not a photo or the path is not a readable regular file.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <sys/stat.h>

#include "sync/records.hpp"

namespace lumeno::sync {

std::optional<FileCandidate> build_candidate(std::string_view path, std::string_view rel_path);

// The record from metadata already read (following links) — the scan's fast path, which stats
// relative to an open directory. `mime_type` is the Photo extension's type; `abs_path`, `name`
// and `rel_path` are text already. A RAW or TIFF file of a RAW build `needs_conversion`.
std::optional<FileCandidate> candidate_from_stat(const struct stat& metadata, std::string abs_path,
                                                 std::string name, std::string rel_path,
                                                 std::string_view mime_type,
                                                 bool needs_conversion = false);

// Whole milliseconds since the Unix epoch, truncated; 0 for times before it.
std::int64_t mtime_ms_of(const struct stat& metadata);

}  // namespace lumeno::sync
