// The only file of the updater that talks to libcurl.
#include "services/updater/fetch.hpp"

#include <curl/curl.h>

#include <memory>
#include <mutex>

#include <fmt/format.h>

namespace lumeno::updater {
namespace {

// Downloads one URL by a blocking libcurl transfer on the calling thread. `fetch` checks the
// scheme, sets up a handle and runs it; while it runs, libcurl calls `on_body` and `on_progress`,
// which reach the caller's handlers and cancel flag through a shared `Transfer`. That struct also
// remembers whether the start was announced and whether the caller refused a chunk, which decides
// the error text afterwards.
struct EasyDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct SlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

struct Transfer {
  CURL* curl = nullptr;
  FetchHandlers* handlers = nullptr;
  const std::atomic<bool>* cancel = nullptr;
  bool started = false;
  bool refused = false;

  // Runs from the first chunk and again after success, so the flag keeps the announcement to one.
  // libcurl gives -1 for an unknown length, which becomes nullopt; a known length of 0 is passed
  // on as 0.
  void start() {
    if (started) return;
    started = true;
    curl_off_t length = -1;
    curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (handlers->started)
      handlers->started(length >= 0 ? std::optional(static_cast<std::uint64_t>(length))
                                    : std::nullopt);
  }
};

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  t->start();
  if (t->handlers->chunk && !t->handlers->chunk(std::string_view(data, n))) {
    // Returning fewer bytes than were offered makes libcurl abort with a general write error; the
    // flag lets `fetch` report the caller's own reason instead.
    t->refused = true;
    return 0;
  }
  return n;
}

// A nonzero return aborts the transfer. libcurl also calls this while no data arrives, so a
// stalled transfer can still be cancelled.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  return t->cancel && t->cancel->load() ? 1 : 0;
}

bool curl_ready() {
  // curl_global_init is not safe to race with itself.
  static std::once_flag once;
  static bool ready = false;
  // A failed initialisation is remembered and not retried, so later fetches fail as well.
  std::call_once(once, [] { ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
  return ready;
}

}  // namespace

std::expected<void, std::string> fetch(const std::string& url, const FetchOptions& options,
                                       FetchHandlers& handlers) {
  if (!curl_ready()) return std::unexpected("the HTTP client could not be initialised");
  const bool https = url.starts_with("https://");
  if (!https && (options.require_https || !url.starts_with("http://")))
    return std::unexpected(fmt::format("refusing to fetch `{}`: only {} URLs are allowed", url,
                                       options.require_https ? "https" : "http and https"));

  std::unique_ptr<CURL, EasyDeleter> curl(curl_easy_init());
  if (!curl) return std::unexpected("the HTTP client could not be initialised");
  std::unique_ptr<curl_slist, SlistDeleter> headers;
  if (!options.accept.empty()) {
    headers.reset(curl_slist_append(nullptr, fmt::format("Accept: {}", options.accept).c_str()));
  }

  Transfer transfer{curl.get(), &handlers, options.cancel};
  char error[CURL_ERROR_SIZE] = {};
  const char* protocols = options.require_https ? "https" : "http,https";
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, protocols);
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  // Covers the whole transfer, redirects included; libcurl takes 0 as no limit.
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(options.timeout.count()));
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  if (!options.user_agent.empty())
    curl_easy_setopt(c, CURLOPT_USERAGENT, options.user_agent.c_str());
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &transfer);

  const CURLcode code = curl_easy_perform(c);
  if (code == CURLE_OK) {
    // An empty body may bring no chunk, so the start is announced here if it has not been yet.
    transfer.start();
    return {};
  }
  // Tested before the codes, since a refusal otherwise looks like a failed write.
  if (transfer.refused) return std::unexpected(handlers.chunk_error);
  if (code == CURLE_ABORTED_BY_CALLBACK) return std::unexpected("the transfer was cancelled");
  if (code == CURLE_OPERATION_TIMEDOUT)
    return std::unexpected(
        fmt::format("the transfer did not complete within {} ms", options.timeout.count()));
  if (code == CURLE_HTTP_RETURNED_ERROR) {
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    return std::unexpected(fmt::format("the server answered HTTP {}", status));
  }
  // libcurl may leave the buffer empty; the code's general text then stands in.
  return std::unexpected(error[0] ? std::string(error) : std::string(curl_easy_strerror(code)));
}

}  // namespace lumeno::updater
