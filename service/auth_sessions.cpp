// Refresh with rotation, logout, sign-out-everywhere-else, and the session list with per-session
// revoke.
#include "activity.hpp"
#include "routes.hpp"
#include "tokens.hpp"

namespace svc {
namespace {

Result refresh(Context& c) {
  auto pair = rotateRefreshToken(c.svc, str(c.body, "refreshToken").value_or(""));
  if (!pair) return std::unexpected(pair.error());
  auto row = c.svc.db.query("SELECT user_id FROM sessions WHERE id = ?1", pair->sessionId);
  row.step();
  return Reply{sessionReply(c.svc, *pair, row.text(0))};
}

Result logout(Context& c) {
  // With a refresh token the session ends without a bearer (the access token may be long gone);
  // without one, the bearer names the session.
  if (auto token = str(c.body, "refreshToken"); token && !token->empty()) {
    if (auto session = sessionOfRefreshToken(c.svc, *token)) revokeSession(c.svc, *session);
    return Reply{{{"loggedOut", true}}};
  }
  return std::unexpected(err::unauthorized("Sign in to continue."));
}

Result logoutCurrent(Context& c) {
  if (auto token = str(c.body, "refreshToken"); token && !token->empty()) return logout(c);
  revokeSession(c.svc, c.me().sessionId);
  recordActivity(c, "auth.logout", "session", c.me().sessionId);
  return Reply{{{"loggedOut", true}}};
}

Result logoutOthers(Context& c) {
  revokeUserSessions(c.svc, c.me().userId, c.me().sessionId);
  return Reply{{{"loggedOut", true}}};
}

Result listSessions(Context& c) {
  auto rows = c.svc.db.query(
      "SELECT id, device_name, ip_address, created_at, expires_at FROM sessions "
      "WHERE user_id = ?1 AND revoked_at IS NULL AND expires_at > ?2 ORDER BY created_at DESC",
      c.me().userId, nowMs());
  auto sessions = json::array();
  while (rows.step()) {
    auto opt = [&](int col) -> json {
      return rows.is_null(col) ? json(nullptr) : json(rows.text(col));
    };
    sessions.push_back({{"id", rows.text(0)},
                        {"deviceName", opt(1)},
                        {"deviceFingerprint", nullptr},
                        {"ipAddress", opt(2)},
                        {"createdAt", isoTime(rows.integer(3))},
                        {"expiresAt", isoTime(rows.integer(4))},
                        {"isCurrent", rows.text(0) == c.me().sessionId}});
  }
  return Reply{{{"sessions", sessions}}};
}

Result revoke(Context& c) {
  const auto id = c.param(1);
  auto row =
      c.svc.db.query("SELECT 1 FROM sessions WHERE id = ?1 AND user_id = ?2 AND revoked_at IS NULL",
                     id, c.me().userId);
  // Someone else's session reads as absent, so ids cannot be probed.
  if (!row.step()) return std::unexpected(err::notFound("No such session."));
  revokeSession(c.svc, id);
  return Reply{{{"revoked", true}}};
}

}  // namespace

void mountSessions(Router& r) {
  r.post("/auth/refresh", refresh, Auth::None);
  r.post(
      "/auth/logout",
      [](Context& c) -> Result {
        // The bearer is optional here; when present and live, it names the session to end.
        const auto header = c.req.get_header_value("Authorization");
        if (header.rfind("Bearer ", 0) == 0) {
          if (auto caller = authenticate(c.svc, header.substr(7))) {
            c.caller = caller;
            return logoutCurrent(c);
          }
        }
        return logout(c);
      },
      Auth::None);
  r.post("/auth/logout-all", logoutOthers);
  r.get("/auth/sessions", listSessions);
  r.post("/auth/sessions/([^/]+)/revoke", revoke);
}

}  // namespace svc
