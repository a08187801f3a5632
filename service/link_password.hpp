// The optional password a share link or an event link is created with: stored only as its
// argon2id hash, and checked at unlock (public_unlock.cpp).
#pragma once

#include <expected>
#include <optional>
#include <string>

#include "api.hpp"

namespace svc {

// The hash of the request body's `password`; none when it is absent or empty. VALIDATION_ERROR
// when it is longer than 128 characters.
[[nodiscard]] std::expected<std::optional<std::string>, ApiError> linkPasswordHash(
    Service& svc, const json& body);

}  // namespace svc
