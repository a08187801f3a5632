// The folder scan: the photo files under a folder the user picked, the photo-like files this build
// will not take, and a count of everything else. Reads directory entries and metadata only.
#pragma once

#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "sync/records.hpp"

namespace lumeno::sync {

// Fails with "cannot read {root}: {error}" or "scan error: {error}". `files` come sorted by the
// bytes of relPath; `skipped` in walk order.
// Of a RAW + JPEG pair in one folder only one is a file, the RAW one when `prefer_raw`
// (twins.hpp).
[[nodiscard]] std::expected<CandidateList, std::string> scan_folder(std::string_view root,
                                                                    bool prefer_raw = false);

// The same walk, handing each photo to `sink` in relPath byte order as it is found; the answer's
// `files` stays empty.
using FileSink = std::function<void(FileCandidate&&)>;
[[nodiscard]] std::expected<CandidateList, std::string> scan_folder_to(std::string_view root,
                                                                       const FileSink& sink,
                                                                       bool prefer_raw = false);

// The scan's answer as JSON text (bridge::json_text), written while walking: no record of a
// 100,000-file folder is held longer than it takes to write it.
[[nodiscard]] std::expected<bridge::Json, std::string> scan_folder_json(std::string_view root,
                                                                        bool prefer_raw = false);

}  // namespace lumeno::sync
