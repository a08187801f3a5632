// Upload transfer: one HTTP PUT of a file's bytes, streamed from disk, to a storage URL, with
// throttled progress reports. The only file that talks to libcurl.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <string>

#include "bridge/args.hpp"

namespace lumeno::sync {

// Called with (sentBytes, totalBytes) while the body goes out — at most every 100 ms, always when
// the last byte has been read — and once more after a 2xx answer.
using UploadProgressFn = std::function<void(std::uint64_t, std::uint64_t)>;

// Fails with "cannot open {path}: {error}", "cannot stat {path}: {error}",
// "http client: {error}", "upload failed: {error}" or "upload failed ({status}): {body}".
// A header that HTTP forbids fails "upload failed: …" before any connection is made.
std::expected<void, std::string> put_file(const std::string& upload_url,
                                          const bridge::HeaderMap& headers, const std::string& path,
                                          const UploadProgressFn& progress);

// "403 Forbidden"; "599 <unknown status code>" for codes without a standard reason phrase.
std::string status_line(long code);

}  // namespace lumeno::sync
