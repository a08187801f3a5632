// Upload transfer: one HTTP PUT of a file's bytes, streamed from disk, to a storage URL, with
// throttled progress reports. Transfers run on an UploadEngine, so a slow link holds no worker of
// the runtime's blocking pool.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "bridge/args.hpp"

namespace lumeno::sync {

// Called with (sentBytes, totalBytes) while the body goes out — at most every 100 ms, always when
// the last byte has been read — and once more after a 2xx answer.
using UploadProgressFn = std::function<void(std::uint64_t, std::uint64_t)>;

struct PutTransfer;
struct PutTransferFree {
  void operator()(PutTransfer* transfer) const;
};
using PutTransferPtr = std::unique_ptr<PutTransfer, PutTransferFree>;

// How long a transfer may take in all, and how long it may go without moving a byte before it
// counts as stalled (so that the caller's retry gets its turn instead of waiting out the hour).
struct PutLimits {
  std::chrono::seconds total{3600};
  std::chrono::seconds stall{60};
};

// Opens and measures the file and configures the request; nothing is sent yet (UploadEngine
// runs it). Fails with "cannot open {path}: {error}", "cannot stat {path}: {error}",
// "http client: {error}", or "upload failed: …" for a URL that is not an absolute http(s) URL
// and for a header that HTTP forbids or that frames the request. The transfer itself ends in
// "upload failed: {error}", "upload failed: stalled …" or "upload failed ({status}): {body}".
// `proxy` is the proxy as CURLOPT_PROXY takes it ("" for none); without it, curl's own default.
[[nodiscard]] std::expected<PutTransferPtr, std::string> prepare_put(
    const std::string& upload_url, const bridge::HeaderMap& headers, const std::string& path,
    UploadProgressFn progress, PutLimits limits = {},
    const std::optional<std::string>& proxy = std::nullopt);

// The proxy for a URL, as the shell's network settings say ("" for a direct connection).
using ProxyFor = std::function<std::string(const std::string& url)>;

// "403 Forbidden"; "599 <unknown status code>" for codes without a standard reason phrase.
std::string status_line(long code);

}  // namespace lumeno::sync
