// Argon2 for handlers: hashing and checking passwords and PINs with the service lock released
// (outside_lock.hpp), on the hashing pool's low-priority threads (hashing_pool.hpp), since each
// takes tens of milliseconds of one core and 64 MiB on purpose. When too much of it is waiting,
// the caller is told to come back (SERVICE_BUSY, 503) instead.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "api.hpp"

namespace svc {

// Whether `secret` matches the argon2 `hash`.
[[nodiscard]] std::expected<bool, ApiError> secretMatches(Service& svc, const std::string& hash,
                                                          std::string_view secret);

// The argon2 hash of `secret`; INTERNAL_ERROR when hashing fails (out of memory).
[[nodiscard]] std::expected<std::string, ApiError> hashSecret(Service& svc,
                                                              std::string_view secret);

}  // namespace svc
