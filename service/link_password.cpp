// Hashing a new link's password.
#include "link_password.hpp"

#include "crypto.hpp"

namespace svc {

std::expected<std::optional<std::string>, ApiError> linkPasswordHash(const json& body) {
  const auto password = str(body, "password");
  if (!password || password->empty()) return std::nullopt;
  if (password->size() > 128) return std::unexpected(err::validation("Password is too long."));
  auto hashed = crypto::hashPassword(*password);
  if (!hashed) {
    return std::unexpected(
        ApiError{500, "INTERNAL_ERROR", "Something went wrong. Please try again."});
  }
  return *hashed;
}

}  // namespace svc
