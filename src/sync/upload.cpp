// The streamed PUT over libcurl. curl's read callback is the body stream: each call reads the next
// piece of the file straight into curl's upload buffer (at most 1 MiB), so memory stays at that
// buffer whatever the file size, and the progress throttle lives there too. One easy handle per
// transfer and no shared connection cache: transfers never share a connection.
#include "sync/upload.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "common/regular_file.hpp"
#include "sync/text.hpp"
#include "sync/upload_transfer.hpp"

namespace lumeno::sync {
namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t kChunk = 1'048'576;
constexpr auto kProgressInterval = std::chrono::milliseconds(100);
// An error answer's body is kept up to this much for the message; the rest is read and dropped.
constexpr std::size_t kBodyLimit = 64 * 1024;

// RFC 9110 token characters.
bool is_token(std::string_view name) {
  if (name.empty()) return false;
  constexpr std::string_view kSpecials = "!#$%&'*+-.^_`|~";
  return std::all_of(name.begin(), name.end(), [&](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           kSpecials.find(c) != std::string_view::npos;
  });
}

// Field values may hold visible characters, spaces, tabs and obs-text; control characters (CR
// and LF above all, which would let a value start a header or request of its own) may not.
bool is_field_value(std::string_view value) {
  return std::none_of(value.begin(), value.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && byte != '\t') || byte == 0x7F;
  });
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// Headers that say where the request goes and where its body ends. The transfer sets them from
// the URL and the file; a caller's own copy would sit beside them and let the bytes on the wire
// disagree with what the server is told (a short Content-Length, a chunked body under a length).
constexpr std::string_view kFramingHeaders[] = {"Content-Length", "Transfer-Encoding", "Host",
                                                "Connection"};

[[nodiscard]] std::expected<void, std::string> check_headers(const bridge::HeaderMap& headers) {
  for (const auto& [name, value] : headers) {
    if (!is_token(name)) {
      return std::unexpected(
          fmt::format("upload failed: invalid HTTP header name {:?}", lossy_utf8(name)));
    }
    for (const auto framing : kFramingHeaders) {
      if (equals_ignoring_case(name, framing)) {
        return std::unexpected(fmt::format(
            "upload failed: header {} is set by the transfer itself and cannot be given", name));
      }
    }
    // The value is not repeated: it may carry a signature or token.
    if (!is_field_value(value)) {
      return std::unexpected(fmt::format(
          "upload failed: invalid HTTP header value for {}: control characters (CR, LF, NUL) "
          "are not allowed",
          name));
    }
  }
  return {};
}

// Only absolute web URLs: curl would otherwise guess a scheme for "host:port/path" and send the
// bytes over plain http. The URL is not repeated; a storage URL may carry a signature.
[[nodiscard]] std::expected<void, std::string> check_url(std::string_view url) {
  const auto scheme_end = url.find("://");
  const auto scheme = url.substr(0, scheme_end);
  if (scheme_end == std::string_view::npos ||
      !(equals_ignoring_case(scheme, "http") || equals_ignoring_case(scheme, "https"))) {
    return std::unexpected("upload failed: the upload URL is not an absolute http or https URL");
  }
  return {};
}

std::size_t read_body(char* buffer, std::size_t size, std::size_t count, void* user) {
  auto& t = *static_cast<PutTransfer*>(user);
  // Never more than the length announced in Content-Length, even if the file grew meanwhile.
  const std::size_t want =
      std::min({size * count, kChunk, static_cast<std::size_t>(t.total - t.sent)});
  if (want == 0) return 0;
  ssize_t n = 0;
  do {
    n = ::read(t.fd.get(), buffer, want);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    t.read_error = errno;
    return CURL_READFUNC_ABORT;
  }
  if (n == 0) {
    // Ending the body early would leave the server waiting for the announced length.
    t.short_file = true;
    return CURL_READFUNC_ABORT;
  }
  t.sent += static_cast<std::uint64_t>(n);
  t.digest.update(buffer, static_cast<std::size_t>(n));
  const auto now = Clock::now();
  if (t.sent >= t.total || now - t.last_report >= kProgressInterval) {
    t.last_report = now;
    if (t.progress) t.progress(t.sent, t.total);
  }
  return static_cast<std::size_t>(n);
}

std::size_t write_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& t = *static_cast<PutTransfer*>(user);
  const std::size_t n = size * count;
  long status = 0;
  curl().easy_getinfo(t.easy.get(), CURLINFO_RESPONSE_CODE, &status);
  // A success answer's body is not wanted; an error answer's carries the server's words.
  if ((status < 200 || status > 299) && t.body.size() < kBodyLimit) {
    t.body.append(data, std::min(n, kBodyLimit - t.body.size()));
  }
  return n;
}

std::string_view reason_phrase(long code) {
  switch (code) {
    case 100:
      return "Continue";
    case 101:
      return "Switching Protocols";
    case 102:
      return "Processing";
    case 103:
      return "Early Hints";
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 202:
      return "Accepted";
    case 203:
      return "Non-Authoritative Information";
    case 204:
      return "No Content";
    case 205:
      return "Reset Content";
    case 206:
      return "Partial Content";
    case 207:
      return "Multi-Status";
    case 208:
      return "Already Reported";
    case 226:
      return "IM Used";
    case 300:
      return "Multiple Choices";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 303:
      return "See Other";
    case 304:
      return "Not Modified";
    case 305:
      return "Use Proxy";
    case 307:
      return "Temporary Redirect";
    case 308:
      return "Permanent Redirect";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 402:
      return "Payment Required";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 406:
      return "Not Acceptable";
    case 407:
      return "Proxy Authentication Required";
    case 408:
      return "Request Timeout";
    case 409:
      return "Conflict";
    case 410:
      return "Gone";
    case 411:
      return "Length Required";
    case 412:
      return "Precondition Failed";
    case 413:
      return "Payload Too Large";
    case 414:
      return "URI Too Long";
    case 415:
      return "Unsupported Media Type";
    case 416:
      return "Range Not Satisfiable";
    case 417:
      return "Expectation Failed";
    case 418:
      return "I'm a teapot";
    case 421:
      return "Misdirected Request";
    case 422:
      return "Unprocessable Entity";
    case 423:
      return "Locked";
    case 424:
      return "Failed Dependency";
    case 425:
      return "Too Early";
    case 426:
      return "Upgrade Required";
    case 428:
      return "Precondition Required";
    case 429:
      return "Too Many Requests";
    case 431:
      return "Request Header Fields Too Large";
    case 451:
      return "Unavailable For Legal Reasons";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    case 504:
      return "Gateway Timeout";
    case 505:
      return "HTTP Version Not Supported";
    case 506:
      return "Variant Also Negotiates";
    case 507:
      return "Insufficient Storage";
    case 508:
      return "Loop Detected";
    case 510:
      return "Not Extended";
    case 511:
      return "Network Authentication Required";
    default:
      return "<unknown status code>";
  }
}

}  // namespace

std::string status_line(long code) {
  return fmt::format("{} {}", code, reason_phrase(code));
}

void PutTransferFree::operator()(PutTransfer* transfer) const {
  delete transfer;
}

std::expected<PutTransferPtr, std::string> prepare_put(const std::string& upload_url,
                                                       const bridge::HeaderMap& headers,
                                                       const std::string& path,
                                                       UploadProgressFn progress, PutLimits limits,
                                                       const std::optional<std::string>& proxy) {
  auto file = open_regular_file(path);
  if (!file) return std::unexpected(std::move(file.error()));
  ::posix_fadvise(file->fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);

  auto loaded = curl_api();
  if (!loaded) return std::unexpected(loaded.error());
  const CurlApi& api = **loaded;
  PutTransferPtr t(new PutTransfer(std::move(file->fd), path));
  t->easy.reset(api.easy_init());
  if (!t->easy) return std::unexpected("http client: curl_easy_init failed");

  if (auto checked = check_url(upload_url); !checked) return std::unexpected(checked.error());
  if (auto checked = check_headers(headers); !checked) return std::unexpected(checked.error());

  t->total = file->size;
  t->limits = limits;
  t->progress = std::move(progress);

  // curl adds Content-Length itself from the upload size; it would otherwise also add
  // "Expect: 100-continue" for large bodies and wait for an answer most servers never send.
  t->headers.reset(api.slist_append(nullptr, "Expect:"));
  if (!t->headers) return std::unexpected("http client: out of memory");
  for (const auto& [name, value] : headers) {
    // "Name:" would tell curl to drop the header; "Name;" is its spelling of an empty value.
    const std::string line =
        value.empty() ? fmt::format("{};", name) : fmt::format("{}: {}", name, value);
    if (api.slist_append(t->headers.get(), line.c_str()) == nullptr)
      return std::unexpected("http client: out of memory");
  }

  CURL* c = t->easy.get();
  api.easy_setopt(c, CURLOPT_ERRORBUFFER, t->error_text.data());
  api.easy_setopt(c, CURLOPT_URL, upload_url.c_str());
  // Storage URLs are web URLs; file:, ftp: and friends would write somewhere else entirely.
  api.easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  if (proxy) api.easy_setopt(c, CURLOPT_PROXY, proxy->c_str());
  api.easy_setopt(c, CURLOPT_UPLOAD, 1L);
  api.easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(t->total));
  api.easy_setopt(c, CURLOPT_UPLOAD_BUFFERSIZE, static_cast<long>(kChunk));
  api.easy_setopt(c, CURLOPT_READFUNCTION, &read_body);
  api.easy_setopt(c, CURLOPT_READDATA, t.get());
  api.easy_setopt(c, CURLOPT_WRITEFUNCTION, &write_body);
  api.easy_setopt(c, CURLOPT_WRITEDATA, t.get());
  api.easy_setopt(c, CURLOPT_HTTPHEADER, t->headers.get());
  api.easy_setopt(c, CURLOPT_TIMEOUT, static_cast<long>(limits.total.count()));
  // Fewer than one byte a second, in either direction, for the whole stall time.
  api.easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  api.easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits.stall.count()));
  // Signals are no way to time out a call in a multi-threaded program.
  api.easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  // A transfer's connection is its own and ends with it: the multi handle would otherwise keep it
  // for the next transfer.
  api.easy_setopt(c, CURLOPT_FORBID_REUSE, 1L);
  return t;
}

std::expected<std::string, std::string> PutTransfer::finish(CURLcode code) {
  if (code != CURLE_OK) {
    std::string text = error_text[0] != '\0' ? error_text.data() : curl().easy_strerror(code);
    curl_off_t elapsed_us = 0;
    curl().easy_getinfo(easy.get(), CURLINFO_TOTAL_TIME_T, &elapsed_us);
    // The same code ends a transfer at its total limit; only before that is it the stall.
    if (code == CURLE_OPERATION_TIMEDOUT &&
        elapsed_us < std::chrono::duration_cast<std::chrono::microseconds>(limits.total).count()) {
      return std::unexpected(fmt::format(
          "upload failed: stalled: no data moved for {} seconds ({})", limits.stall.count(), text));
    }
    if (read_error != 0) {
      text = fmt::format("{}: cannot read {}: {}", text, path, std::strerror(read_error));
    } else if (short_file) {
      text = fmt::format("{}: {} ended after {} of {} bytes", text, path, sent, total);
    }
    return std::unexpected(fmt::format("upload failed: {}", text));
  }
  long status = 0;
  curl().easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &status);
  if (status >= 200 && status <= 299) {
    if (progress) progress(total, total);
    return digest.hex_digest();
  }
  return std::unexpected(fmt::format("upload failed ({}): {}", status_line(status),
                                     trim_unicode_space(lossy_utf8(body))));
}

}  // namespace lumeno::sync
