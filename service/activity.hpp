// The account's audit log: handlers record meaningful actions ("auth.login", "file.upload",
// "album.create", "share.revoke", "scan.create", …) and GET /activity lists them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "api.hpp"

namespace svc {

// Records an action of `userId` with the request's IP address and trace id. Call inside the
// handler, after the action succeeded. Never pass secrets as the entity id.
void recordActivityFor(Context& c, const std::string& userId, std::string_view action,
                       std::string_view entityType,
                       std::optional<std::string> entityId = std::nullopt);

// Same, for the signed-in caller (not yet set while signing in: use the form above).
inline void recordActivity(Context& c, std::string_view action, std::string_view entityType,
                           std::optional<std::string> entityId = std::nullopt) {
  recordActivityFor(c, c.me().userId, action, entityType, std::move(entityId));
}

}  // namespace svc
