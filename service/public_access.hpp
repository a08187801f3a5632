// What people without an account hold: link tokens (share links, event link slugs), short album
// codes, and the unlock grant that a correct link password earns. Link tokens are derived from the
// server key and the link's id, so the owner can be shown the link again while the database keeps
// only its digest. Grants are signed, expiring cookie values; nothing about them is stored.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace svc {

// 32 lower-case hex characters (128 bits) for the link of kind `kind` ("share", "event-link").
std::string linkToken(std::string_view secret, std::string_view kind, std::string_view id);

// Eight characters from an alphabet without look-alikes (no 0/O, 1/I/L).
std::string newAlbumCode();
// Upper-cases and drops spaces and hyphens; empty when the result is not a well-formed code.
std::string normalizeAlbumCode(std::string_view typed);

// "{expiresAtMs}.{mac}" for `scope` (e.g. "event-link:{id}").
std::string makeUnlockGrant(std::string_view secret, std::string_view scope,
                            std::int64_t expiresAtMs);
bool validUnlockGrant(std::string_view secret, std::string_view scope, std::string_view grant,
                      std::int64_t nowMs);
// The cookie a grant travels in; one per link, so unlocking one link opens no other.
std::string unlockCookieName(std::string_view linkId);

// The value of cookie `name` in a Cookie request header.
std::optional<std::string> cookieValue(std::string_view header, std::string_view name);

}  // namespace svc
