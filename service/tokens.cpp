// Session, access-token and refresh-token storage.
#include "tokens.hpp"

#include "crypto.hpp"
#include "users.hpp"

namespace svc {
namespace {

// Windows of one program share the refresh token but refresh on their own, so two of them may
// present the same token within moments. For this long after a rotation the token answers the
// pair it was rotated into; later, presenting it again is a replay.
constexpr std::int64_t kRotationGraceMs = 10'000;

std::int64_t accessExpiry(Service& svc) {
  return nowMs() +
         std::chrono::duration_cast<std::chrono::milliseconds>(svc.config.accessTtl).count();
}

void storeAccess(Service& svc, const std::string& sessionId, const std::string& token) {
  svc.db.exec(
      "INSERT INTO access_tokens (hash, session_id, expires_at) VALUES (?1, ?2, ?3) ON CONFLICT "
      "(hash) DO NOTHING",
      crypto::sha256Hex(token), sessionId, accessExpiry(svc));
  // Expired rows are useless; sweeping them here keeps the table at the size of the live sessions.
  svc.db.exec("DELETE FROM access_tokens WHERE expires_at < ?1", nowMs());
}

void storeRefresh(Service& svc, const std::string& sessionId, const std::string& token) {
  svc.db.exec(
      "INSERT INTO refresh_tokens (hash, session_id, created_at) VALUES (?1, ?2, ?3) ON CONFLICT "
      "(hash) DO NOTHING",
      crypto::sha256Hex(token), sessionId, nowMs());
}

std::string issueAccess(Service& svc, const std::string& sessionId) {
  auto token = crypto::randomToken();
  storeAccess(svc, sessionId, token);
  return token;
}

std::string issueRefresh(Service& svc, const std::string& sessionId) {
  auto token = crypto::randomToken();
  storeRefresh(svc, sessionId, token);
  return token;
}

// The pair a refresh token rotates into is made from it under the server key, so the same token
// within the grace is answered with the same pair without keeping any token in the clear.
TokenPair successorOf(Service& svc, const std::string& refreshToken, const std::string& sessionId) {
  TokenPair pair;
  pair.sessionId = sessionId;
  pair.accessToken = crypto::hmacToken(svc.secret, "rotation-access\n" + refreshToken);
  pair.refreshToken = crypto::hmacToken(svc.secret, "rotation-refresh\n" + refreshToken);
  storeAccess(svc, sessionId, pair.accessToken);
  storeRefresh(svc, sessionId, pair.refreshToken);
  return pair;
}

}  // namespace

// The session row goes in before the tokens because both refer to its id. Its end is fixed here at
// now plus refreshTtl, and rotation does not move it, so refreshing never prolongs a session.
TokenPair startSession(Service& svc, const std::string& userId,
                       const std::optional<std::string>& deviceName, const std::string& ip) {
  Transaction tx(svc.db);
  TokenPair pair;
  pair.sessionId = crypto::randomId();
  const auto now = nowMs();
  const auto expires =
      now + std::chrono::duration_cast<std::chrono::milliseconds>(svc.config.refreshTtl).count();
  // A missing name and an empty one are both stored as NULL.
  std::optional<std::string> device;
  if (deviceName && !deviceName->empty()) device = deviceName->substr(0, 300);
  svc.db.exec(
      "INSERT INTO sessions (id, user_id, device_name, ip_address, created_at, expires_at) VALUES "
      "(?1, ?2, ?3, ?4, ?5, ?6)",
      pair.sessionId, userId, device, ip, now, expires);
  pair.accessToken = issueAccess(svc, pair.sessionId);
  pair.refreshToken = issueRefresh(svc, pair.sessionId);
  tx.commit();
  return pair;
}

std::expected<TokenPair, ApiError> rotateRefreshToken(Service& svc,
                                                      const std::string& refreshToken) {
  const auto refused = err::unauthorized("Your session has ended. Please sign in again.");
  if (refreshToken.empty()) return std::unexpected(refused);
  Transaction tx(svc.db);
  auto row = svc.db.query(
      "SELECT r.session_id, r.used_at, s.revoked_at, s.expires_at FROM refresh_tokens r "
      "JOIN sessions s ON s.id = r.session_id WHERE r.hash = ?1",
      crypto::sha256Hex(refreshToken));
  if (!row.step()) return std::unexpected(refused);
  const auto sessionId = row.text(0);
  const bool sessionLive = row.is_null(2) && row.integer(3) > nowMs();
  if (!row.is_null(1)) {
    if (sessionLive && nowMs() - row.integer(1) <= kRotationGraceMs) {
      auto pair = successorOf(svc, refreshToken, sessionId);
      tx.commit();
      return pair;
    }
    // Replay of a consumed token: whoever holds the current one may be an attacker, so the session
    // ends.
    svc.db.exec("UPDATE sessions SET revoked_at = ?1 WHERE id = ?2 AND revoked_at IS NULL", nowMs(),
                sessionId);
    svc.db.exec("DELETE FROM access_tokens WHERE session_id = ?1", sessionId);
    tx.commit();
    return std::unexpected(refused);
  }
  if (!sessionLive) return std::unexpected(refused);
  svc.db.exec("UPDATE refresh_tokens SET used_at = ?1 WHERE hash = ?2", nowMs(),
              crypto::sha256Hex(refreshToken));
  auto pair = successorOf(svc, refreshToken, sessionId);
  tx.commit();
  return pair;
}

// Token and session must both be live at the same moment, bound once as ?2. Checking revoked_at
// here is what stops access tokens after a replay, which leaves their rows in place.
std::optional<Caller> authenticate(Service& svc, const std::string& accessToken) {
  auto row = svc.db.query(
      "SELECT s.user_id, s.id FROM access_tokens a JOIN sessions s ON s.id = a.session_id "
      "WHERE a.hash = ?1 AND a.expires_at > ?2 AND s.revoked_at IS NULL AND s.expires_at > ?2",
      crypto::sha256Hex(accessToken), nowMs());
  if (!row.step()) return std::nullopt;
  return Caller{row.text(0), row.text(1)};
}

std::optional<std::string> sessionOfRefreshToken(Service& svc, const std::string& refreshToken) {
  auto row = svc.db.query(
      "SELECT r.session_id FROM refresh_tokens r JOIN sessions s ON s.id = r.session_id "
      "WHERE r.hash = ?1 AND r.used_at IS NULL AND s.revoked_at IS NULL",
      crypto::sha256Hex(refreshToken));
  if (!row.step()) return std::nullopt;
  return row.text(0);
}

// A second call keeps the first revocation time, because the update skips sessions already
// revoked.
void revokeSession(Service& svc, const std::string& sessionId) {
  Transaction tx(svc.db);
  svc.db.exec("UPDATE sessions SET revoked_at = ?1 WHERE id = ?2 AND revoked_at IS NULL", nowMs(),
              sessionId);
  // Revocation takes effect at once: the session's live access tokens go too.
  svc.db.exec("DELETE FROM access_tokens WHERE session_id = ?1", sessionId);
  tx.commit();
}

void revokeUserSessions(Service& svc, const std::string& userId, const std::string& keep) {
  // Part of the caller's transaction when it has one (a password reset's), else in one of its own.
  std::optional<Transaction> tx;
  if (!svc.db.in_transaction()) tx.emplace(svc.db);
  svc.db.exec(
      "UPDATE sessions SET revoked_at = ?1 WHERE user_id = ?2 AND id != ?3 AND revoked_at IS NULL",
      nowMs(), userId, keep);
  svc.db.exec(
      "DELETE FROM access_tokens WHERE session_id IN (SELECT id FROM sessions WHERE user_id = ?1 "
      "AND id != ?2)",
      userId, keep);
  if (tx) tx->commit();
}

json sessionReply(Service& svc, const TokenPair& pair, const std::string& userId) {
  return {{"accessToken", pair.accessToken},
          {"refreshToken", pair.refreshToken},
          {"tokenType", "Bearer"},
          {"expiresIn", svc.config.accessTtl.count()},
          {"user", profileJson(svc, userId)}};
}

}  // namespace svc
