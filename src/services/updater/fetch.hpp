// HTTP GET over libcurl for the updater: one transfer with a time limit for the whole of it, the
// body handed over chunk by chunk, and a cancel flag that ends it early.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace lumeno::updater {

struct FetchOptions {
  std::chrono::milliseconds timeout{30000};
  bool require_https = false;  // plain http is refused, also on redirects
  std::string accept;          // the Accept header
  std::string user_agent;
  const std::atomic<bool>* cancel = nullptr;  // set to end the transfer early
};

struct FetchHandlers {
  // Once, before the first chunk (or at the end of an empty body): the announced length, if any.
  std::function<void(std::optional<std::uint64_t> content_length)> started;
  // Each chunk as it arrives; answering false ends the transfer with `chunk_error`.
  std::function<bool(std::string_view chunk)> chunk;
  std::string chunk_error = "the transfer was refused";
};

// Fails with a readable reason: curl's own text, "HTTP {status}" for an error answer, or the
// time limit.
[[nodiscard]] std::expected<void, std::string> fetch(const std::string& url,
                                                     const FetchOptions& options,
                                                     FetchHandlers& handlers);

}  // namespace lumeno::updater
