// Share records and the lookup of a share by link token or album code.
#include "share_links.hpp"

#include "album_access.hpp"
#include "crypto.hpp"
#include "public_access.hpp"

namespace svc {

// Keeps links and codes out of the database in readable form while still finding a share from
// either. The link token is derived from the server secret and the share id, so the URL can be
// rebuilt whenever needed while the row holds only token_hash. resolveShareLink digests the
// visitor's input the same way, then checks the share's own state before the album's and the
// creator's current rights.
std::string shareUrl(Service& svc, const std::string& shareId) {
  return svc.config.webOrigin + "/shared/" + linkToken(svc.secret, "share", shareId);
}

// regenerateCode stores this value and resolveShareLink searches by it, so changing the prefix or
// the secret stops issued codes from matching.
std::string albumCodeMac(Service& svc, const std::string& code) {
  return crypto::hmacHex(svc.secret, "album-code\n" + code);
}

std::expected<ShareLink, ApiError> resolveShareLink(Service& svc, const std::string& tokenOrCode) {
  const ApiError unknown = err::notFound("This link or code is not valid.");
  // An empty result sends the input down the link token path; otherwise it is tried only as a
  // code.
  const auto code = normalizeAlbumCode(tokenOrCode);
  // The token query selects NULL in column 7, so a link skips the expiry check below and outlives
  // its code.
  auto row = code.empty() ? svc.db.query(
                                "SELECT id, album_id, owner_id, scope, permission, password_hash, "
                                "revoked_at, NULL FROM shares WHERE token_hash = ?1",
                                crypto::sha256Hex(tokenOrCode))
                          : svc.db.query(
                                "SELECT id, album_id, owner_id, scope, permission, password_hash, "
                                "revoked_at, code_expires_at FROM shares WHERE code_mac = ?1",
                                albumCodeMac(svc, code));
  if (tokenOrCode.empty() || !row.step()) return std::unexpected(unknown);
  ShareLink link{row.text(0), row.text(1), row.text(2),
                 row.text(3), row.text(4), row.optional_text(5)};
  if (!row.is_null(6))
    return std::unexpected(ApiError{410, "LINK_REVOKED", "This link has been revoked."});
  // A code issued at time t still works at t + 3,599,999 ms and is refused at t + 3,600,000.
  if (!row.is_null(7) && row.integer(7) <= nowMs())
    return std::unexpected(
        ApiError{410, "CODE_EXPIRED", "This album code has expired. Ask for a new one."});
  // A member who shared the album and has since been removed, or lost the right to re-share,
  // takes the share's power with them.
  // An album made private takes its links and codes off the air (they work again once it is
  // public).
  if (!albumIsPublic(svc, link.albumId))
    return std::unexpected(ApiError{410, "LINK_REVOKED", "This link no longer works."});
  // Read afresh on each lookup and never written to the share, so a creator who regains the right
  // revives the link.
  const auto grant = albumGrant(svc, link.albumId, link.creatorId);
  if (!grant || !canReshare(grant->role, albumSettings(svc, link.albumId)))
    return std::unexpected(ApiError{410, "LINK_REVOKED", "This link no longer works."});
  return link;
}

json shareJson(Service& svc, const std::string& shareId) {
  auto row = svc.db.query(
      "SELECT s.id, s.album_id, a.name, s.scope, s.permission, s.password_hash IS NOT NULL, "
      "s.code_expires_at, s.created_at, s.revoked_at FROM shares s JOIN albums a ON a.id = "
      "s.album_id WHERE s.id = ?1",
      shareId);
  if (!row.step()) return nullptr;
  // An expired or revoked code is reported as null, not as a past time.
  const bool liveCode = !row.is_null(6) && row.integer(6) > nowMs() && row.is_null(8);
  return {{"id", row.text(0)},
          {"type", "album"},
          {"albumId", row.text(1)},
          {"albumName", row.text(2)},
          {"scope", row.text(3)},
          {"permission", row.text(4)},
          {"passwordSet", row.integer(5) != 0},
          {"shareUrl", shareUrl(svc, row.text(0))},
          {"codeExpiresAt", liveCode ? json(isoTime(row.integer(6))) : json(nullptr)},
          {"createdAt", isoTime(row.integer(7))},
          {"revokedAt", row.is_null(8) ? json(nullptr) : json(isoTime(row.integer(8)))}};
}

}  // namespace svc
