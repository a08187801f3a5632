// An API request's body, read with a cap before any of it is kept: at most kApiBodyBytes, with or
// without Content-Length, within a time limit. A request that declares neither Content-Length nor
// Transfer-Encoding has no body (HTTP/1.1), so nothing is waited for.
#pragma once

#include <cstdint>
#include <expected>
#include <string>

#include "api.hpp"

namespace svc {

inline constexpr std::uint64_t kApiBodyBytes = 1024 * 1024;
// A refused body of a declared length up to this (a chunked one up to kApiBodyBytes) is read and
// dropped, so the answer arrives on a clean connection; anything larger is left unread and the
// connection ends (connection_end.hpp).
inline constexpr std::uint64_t kDrainBytes = 8 * 1024 * 1024;

// True when the request announces a body (a Content-Length other than 0, or a Transfer-Encoding).
bool declaresBody(const httplib::Request& req);

// The whole body, or the refusal: 413 past the cap, 400 for a malformed length or an encoding
// other than chunked, 415 for multipart forms, 408 when it arrives too slowly, 400 when it ends
// early. Reading stops at the cap: a chunked body is never read beyond it.
[[nodiscard]] std::expected<std::string, ApiError> readApiBody(
    const httplib::Request& req, const httplib::ContentReader& reader);

// For a request refused before its body was read: drops the body (see kDrainBytes).
void discardBody(const httplib::Request& req, const httplib::ContentReader& reader);

}  // namespace svc
