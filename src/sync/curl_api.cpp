// Binding libcurl at first use (see common/lazy_library.hpp for why it is not linked directly).
#include "sync/curl_api.hpp"

#include "common/lazy_library.hpp"

namespace lumeno::sync {
namespace {

// Resolves libcurl's functions by name from the shared library into a table of pointers and
// initialises curl. load() does the work, loaded() keeps its one result, and both public accessors
// read that result. curl_api() hands a failure on as an error value, so it has to come before
// curl(), which dereferences without a check.
std::expected<CurlApi, std::string> load() {
  auto lib = LazyLibrary::open("libcurl.so.4");
  if (!lib) return std::unexpected("http client: libcurl is not available: " + lib.error());
  CurlApi api;
  // Stays local because it is needed just once. decltype takes its type from curl.h without
  // evaluating the name, so no link dependency on libcurl arises.
  decltype(&curl_global_init) global_init = nullptr;
  const auto bound = LazyLibrary::all_bound({
      lib->bind(global_init, "curl_global_init"),
      lib->bind(api.easy_init, "curl_easy_init"),
      lib->bind(api.easy_cleanup, "curl_easy_cleanup"),
      lib->bind(api.easy_setopt, "curl_easy_setopt"),
      lib->bind(api.easy_getinfo, "curl_easy_getinfo"),
      lib->bind(api.easy_strerror, "curl_easy_strerror"),
      lib->bind(api.multi_init, "curl_multi_init"),
      lib->bind(api.multi_cleanup, "curl_multi_cleanup"),
      lib->bind(api.multi_add_handle, "curl_multi_add_handle"),
      lib->bind(api.multi_remove_handle, "curl_multi_remove_handle"),
      lib->bind(api.multi_perform, "curl_multi_perform"),
      lib->bind(api.multi_poll, "curl_multi_poll"),
      lib->bind(api.multi_info_read, "curl_multi_info_read"),
      lib->bind(api.multi_wakeup, "curl_multi_wakeup"),
      lib->bind(api.multi_strerror, "curl_multi_strerror"),
      lib->bind(api.slist_append, "curl_slist_append"),
      lib->bind(api.slist_free_all, "curl_slist_free_all"),
  });
  if (!bound) return std::unexpected("http client: libcurl is not available: " + bound.error());
  // Not thread-safe on every build; the static below makes this the only call.
  if (global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
    return std::unexpected("http client: curl_global_init failed");
  }
  return api;
}

const std::expected<CurlApi, std::string>& loaded() {
  // Concurrent first callers wait here until one of them has finished load(). A failure is stored
  // as well, so it is not retried within the process.
  static const std::expected<CurlApi, std::string> api = load();
  return api;
}

}  // namespace

std::expected<const CurlApi*, std::string> curl_api() {
  if (!loaded()) return std::unexpected(loaded().error());
  // Points into the static in loaded(): callers must not free it.
  return &*loaded();
}

const CurlApi& curl() {
  return *loaded();
}

}  // namespace lumeno::sync
