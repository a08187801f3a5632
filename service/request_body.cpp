// Capped body reading for the API routes.
#include "request_body.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>

#include "connection_end.hpp"

namespace svc {
namespace {

// A body of at most 1 MiB that takes longer than this is a client holding a worker on purpose.
constexpr std::chrono::seconds kBodyTime{30};

enum class Framing { None, Length, Chunked, Unsupported };

struct Declared {
  Framing framing = Framing::None;
  std::uint64_t length = 0;
  bool lengthValid = true;
};

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
  return text;
}

Declared declared(const httplib::Request& req) {
  Declared d;
  if (req.has_header("Transfer-Encoding")) {
    // The library decodes "chunked" alone; anything else it would read until the connection ends.
    d.framing = lower(trimmed(req.get_header_value("Transfer-Encoding"))) == "chunked"
                    ? Framing::Chunked
                    : Framing::Unsupported;
    return d;
  }
  if (!req.has_header("Content-Length")) return d;
  d.framing = Framing::Length;
  const auto text = req.get_header_value("Content-Length");
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), d.length);
  d.lengthValid = !text.empty() && ec == std::errc() && end == text.data() + text.size() &&
                  req.get_header_value_count("Content-Length") == 1;
  return d;
}

// How much of a refused body is read and dropped: a declared length up to kDrainBytes, a chunked
// body up to the API's cap (its length is known only by reading it); nothing else.
std::uint64_t drainLimit(const httplib::Request& req, const Declared& d) {
  if (req.is_multipart_form_data()) return 0;
  if (d.framing == Framing::Length && d.lengthValid && d.length <= kDrainBytes) return d.length;
  if (d.framing == Framing::Chunked) return kApiBodyBytes;
  return 0;
}

// Reads the body in pieces, handing each to `take` until it says stop; false when the body did
// not arrive whole in time.
template <typename Take>
bool readPieces(const httplib::ContentReader& reader, Take&& take) {
  const auto deadline = std::chrono::steady_clock::now() + kBodyTime;
  return reader([&](const char* data, std::size_t n) {
    return std::chrono::steady_clock::now() <= deadline && take(data, n);
  });
}

ApiError tooLarge() {
  return {413, "PAYLOAD_TOO_LARGE", "The request body is too large (at most 1 MiB)."};
}

}  // namespace

bool declaresBody(const httplib::Request& req) {
  const auto d = declared(req);
  return d.framing == Framing::Chunked || d.framing == Framing::Unsupported ||
         (d.framing == Framing::Length && (d.length > 0 || !d.lengthValid));
}

std::expected<std::string, ApiError> readApiBody(const httplib::Request& req,
                                                 const httplib::ContentReader& reader) {
  const auto d = declared(req);
  if (!declaresBody(req)) return std::string();
  if (d.framing == Framing::Unsupported) {
    endConnection(req);
    return std::unexpected(
        ApiError{400, "BAD_REQUEST", "Only chunked transfer encoding is accepted."});
  }
  if (d.framing == Framing::Length && !d.lengthValid) {
    endConnection(req);
    return std::unexpected(ApiError{400, "BAD_REQUEST", "The Content-Length is not valid."});
  }
  // The library hands multipart bodies to a form parser this reader does not supply.
  if (req.is_multipart_form_data()) {
    discardBody(req, reader);
    return std::unexpected(
        ApiError{415, "UNSUPPORTED_MEDIA_TYPE", "The request body must be JSON."});
  }
  if (d.framing == Framing::Length && d.length > kApiBodyBytes) {
    discardBody(req, reader);
    return std::unexpected(tooLarge());
  }

  std::string body;
  bool overflow = false;
  const bool complete = readPieces(reader, [&](const char* data, std::size_t n) {
    overflow = body.size() + n > kApiBodyBytes;
    if (!overflow) body.append(data, n);
    return !overflow;
  });
  if (overflow) {
    endConnection(req);
    return std::unexpected(tooLarge());
  }
  if (!complete || (d.framing == Framing::Length && body.size() != d.length)) {
    endConnection(req);
    return std::unexpected(ApiError{400, "BAD_REQUEST", "The request body did not arrive whole."});
  }
  return body;
}

void discardBody(const httplib::Request& req, const httplib::ContentReader& reader) {
  if (!declaresBody(req)) return;
  const auto d = declared(req);
  const auto limit = drainLimit(req, d);
  if (limit > 0) {
    std::uint64_t seen = 0;
    const bool complete = readPieces(reader, [&](const char*, std::size_t n) {
      seen += n;
      return seen <= limit;
    });
    if (complete && seen <= limit) return;
  }
  endConnection(req);
}

}  // namespace svc
