// One PUT between its preparation and its end: the open file, the curl easy handle configured to
// stream it, and the progress bookkeeping its callbacks share. Seen only by the transfer code and
// the engine that drives it.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>

#include "common/sha256.hpp"
#include "common/unique_fd.hpp"
#include "sync/curl_api.hpp"
#include "sync/upload.hpp"

namespace lumeno::sync {

struct CurlEasyFree {
  void operator()(CURL* handle) const { curl().easy_cleanup(handle); }
};
struct SlistFree {
  void operator()(curl_slist* list) const { curl().slist_free_all(list); }
};

struct PutTransfer {
  PutTransfer(UniqueFd file, std::string file_path)
      : fd(std::move(file)), path(std::move(file_path)) {}

  UniqueFd fd;
  std::string path;
  PutLimits limits;
  std::uint64_t total = 0;
  std::uint64_t sent = 0;
  std::chrono::steady_clock::time_point last_report;
  UploadProgressFn progress;
  int read_error = 0;       // errno of a failed read
  bool short_file = false;  // the file ended before its starting length
  std::string body;         // an error answer's first bytes
  Sha256 digest;            // of the bytes sent, for the service to check what it stored
  std::unique_ptr<curl_slist, SlistFree> headers;
  std::unique_ptr<CURL, CurlEasyFree> easy;
  std::array<char, CURL_ERROR_SIZE> error_text{};

  // The command's answer once curl is done with the exchange: the SHA-256 of the bytes sent.
  [[nodiscard]] std::expected<std::string, std::string> finish(CURLcode code);
};

}  // namespace lumeno::sync
