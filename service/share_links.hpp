// Album shares as links: the share record, its guest address, and finding the live share behind a
// link token or a typed album code. A share works only while it is not revoked, its code (for
// codes) has not expired, and its creator may still re-share the album.
#pragma once

#include <expected>
#include <optional>
#include <string>

#include "api.hpp"

namespace svc {

struct ShareLink {
  std::string id;
  std::string albumId;
  std::string creatorId;
  std::string scope;
  std::string permission;
  std::optional<std::string> passwordHash;
};

// NOT_FOUND for unknown tokens and codes; 410 for revoked shares and expired codes.
[[nodiscard]] std::expected<ShareLink, ApiError> resolveShareLink(Service& svc,
                                                                  const std::string& tokenOrCode);

std::string shareUrl(Service& svc, const std::string& shareId);
std::string albumCodeMac(Service& svc, const std::string& code);

// The share record the owner sees (link, scope, code expiry, revocation).
json shareJson(Service& svc, const std::string& shareId);

}  // namespace svc
