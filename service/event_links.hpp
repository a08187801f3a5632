// Event links as the public pages meet them: finding the live link behind a slug, and the albums
// a link shows (in the event's order, minus opted-out albums, and only the picked ones for a
// "selected" link).
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "api.hpp"

namespace svc {

struct EventLink {
  std::string id;
  std::string eventId;
  std::string ownerId;
  std::string scope;
  std::string permission;
  std::optional<std::string> passwordHash;
};

// NOT_FOUND for unknown slugs, 410 LINK_REVOKED for revoked links.
[[nodiscard]] std::expected<EventLink, ApiError> resolveEventLink(Service& svc,
                                                                  const std::string& slug);

std::vector<std::string> linkAlbumIds(Service& svc, const EventLink& link);

std::string eventLinkPath(Service& svc, const std::string& linkId);

}  // namespace svc
