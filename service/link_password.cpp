// Hashing a new link's password.
#include "link_password.hpp"

#include "password_hashing.hpp"

namespace svc {

std::expected<std::optional<std::string>, ApiError> linkPasswordHash(Service& svc,
                                                                     const json& body) {
  const auto password = str(body, "password");
  // An empty password counts as none: the call succeeds without a hash and does not report an
  // error.
  if (!password || password->empty()) return std::nullopt;
  // Checked ahead of hashSecret, so an overlong password costs no hashing.
  if (password->size() > 128) return std::unexpected(err::validation("Password is too long."));
  auto hashed = hashSecret(svc, *password);
  if (!hashed) return std::unexpected(hashed.error());
  return *hashed;
}

}  // namespace svc
