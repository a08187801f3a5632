// HTTP requests made by native code on the web UI's behalf: created, sent, read in chunks and
// cancelled by resource id. One thread drives every transfer through a libcurl multi handle, so no
// caller ever blocks while a body streams; a transfer pauses while its unread body is large.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace lumeno::services {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct HttpRequestConfig {
  std::string method = "GET";
  std::string url;
  HeaderList headers;
  std::optional<std::string> body;
  std::optional<long> max_redirections;  // default: follow up to 20
  std::optional<long> connect_timeout_ms;
};

struct HttpResponseHead {
  long status = 0;
  std::string status_text;
  std::string url;  // after redirects
  HeaderList headers;
  std::uint64_t rid = 0;  // the response's id, for reading its body
};

// A header or method that HTTP forbids (CR, LF or NUL in a value; a name or method that is not a
// token) fails here, before anything is sent.
[[nodiscard]] std::expected<void, std::string> check_request(const HttpRequestConfig& config);

class ProxyResolver;

class HttpEngine {
 public:
  // Requests go through the proxy `proxy` names for each URL; without one, curl's own default.
  explicit HttpEngine(ProxyResolver* proxy = nullptr);
  ~HttpEngine();
  HttpEngine(const HttpEngine&) = delete;
  HttpEngine& operator=(const HttpEngine&) = delete;

  using SendDone = std::function<void(std::expected<HttpResponseHead, std::string>)>;
  // One chunk: body bytes followed by a flag byte, 0 while more may follow, 1 at the end.
  using ReadDone = std::function<void(std::expected<std::string, std::string>)>;

  // Registers a request; nothing is sent yet. Fails on a request HTTP forbids.
  [[nodiscard]] std::expected<std::uint64_t, std::string> create(HttpRequestConfig config);
  // Starts the request; done runs (on the engine's thread) once the final response's head is in.
  void send(std::uint64_t rid, SendDone done);
  void read_body(std::uint64_t response_rid, ReadDone done);
  // A pending send or read then fails with "Request cancelled".
  void cancel(std::uint64_t rid);
  void cancel_body(std::uint64_t response_rid);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace lumeno::services
