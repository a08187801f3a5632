// Sessions and their tokens. Both tokens are opaque random strings; the database keeps only their
// SHA-256 digests. An access token lives minutes and names its session; a refresh token is single
// use: refreshing consumes it and issues a new pair (rotation), and presenting a consumed one again
// ends the session, because only a copy that leaked can be replayed.
#pragma once

#include <optional>
#include <string>

#include "api.hpp"

namespace svc {

struct TokenPair {
  std::string accessToken;
  std::string refreshToken;
  std::string sessionId;
};

TokenPair startSession(Service& svc, const std::string& userId,
                       const std::optional<std::string>& deviceName, const std::string& ip);
[[nodiscard]] std::expected<TokenPair, ApiError> rotateRefreshToken(
    Service& svc, const std::string& refreshToken);
std::optional<Caller> authenticate(Service& svc, const std::string& accessToken);
// Session id of a live refresh token, if any (logout by refresh token).
std::optional<std::string> sessionOfRefreshToken(Service& svc, const std::string& refreshToken);
void revokeSession(Service& svc, const std::string& sessionId);
// Ends every live session of the user except `keep` (empty: all of them).
void revokeUserSessions(Service& svc, const std::string& userId, const std::string& keep = {});

// The answer of every sign-in: the token pair plus the profile, as `data`.
json sessionReply(Service& svc, const TokenPair& pair, const std::string& userId);

}  // namespace svc
