// The caller's album shares: create (owner, or a member the album lets re-share), list, issue a
// new album code, revoke; and the albums other people shared with the caller.
#include <array>

#include "activity.hpp"
#include "album_access.hpp"
#include "crypto.hpp"
#include "keyset_page.hpp"
#include "link_password.hpp"
#include "public_access.hpp"
#include "query_params.hpp"
#include "routes.hpp"
#include "share_links.hpp"

namespace svc {
namespace {

constexpr std::int64_t kCodeTtlMs = 60LL * 60 * 1000;

bool oneOf(const std::string& value, std::initializer_list<const char*> allowed) {
  for (const auto* a : allowed) {
    if (value == a) return true;
  }
  return false;
}

ApiError privateAlbum() {
  return err::forbidden("This album is private. Make it public to share it by link or code.");
}

Result createShare(Context& c) {
  const auto& me = c.me().userId;
  auto grant = albumGrant(c.svc, str(c.body, "albumId").value_or(""), me);
  if (!grant) return std::unexpected(albumNotFound());
  if (!canReshare(grant->role, albumSettings(c.svc, grant->albumId)))
    return std::unexpected(err::forbidden("This album's owner does not let members share it."));
  if (!albumIsPublic(c.svc, grant->albumId)) return std::unexpected(privateAlbum());
  const auto scope = str(c.body, "scope").value_or("full");
  if (!oneOf(scope, {"full", "selected", "face_only"}))
    return std::unexpected(err::validation("scope must be full, selected or face_only."));
  const auto permission = str(c.body, "permission").value_or("view");
  if (!oneOf(permission, {"view", "view_download"}))
    return std::unexpected(err::validation("permission must be view or view_download."));
  const auto passwordHash = linkPasswordHash(c.svc, c.body);
  if (!passwordHash) return std::unexpected(passwordHash.error());
  // The password was hashed outside the service lock: the album may have gone meanwhile.
  if (!albumGrant(c.svc, grant->albumId, me)) return std::unexpected(albumNotFound());
  const auto id = crypto::randomId();
  c.svc.db.exec(
      "INSERT INTO shares (id, owner_id, album_id, scope, permission, token_hash, password_hash, "
      "created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
      id, me, grant->albumId, scope, permission,
      crypto::sha256Hex(linkToken(c.svc.secret, "share", id)), *passwordHash, nowMs());
  recordActivity(c, "share.create", "share", id);
  return Reply{shareJson(c.svc, id), std::nullopt, 201};
}

using Kind = SortKey::Kind;
// Shares made within the same millisecond keep the order they were made in (the row order), not
// the order of their random ids.
constexpr SortKey kShareDesc[] = {{"created_at", 1, true}, {"rowid", 2, true}};
constexpr SortKey kShareAsc[] = {{"created_at", 1}, {"rowid", 2}};
constexpr ListOrder kShareOrders[] = {{"createdAt:desc", kShareDesc}, {"createdAt:asc", kShareAsc}};

Result listShares(Context& c) {
  const auto type = c.req.get_param_value("type");
  if (!type.empty() && type != "all" && type != "album") return Reply{json::array()};
  const auto order = readOrder(c.req, kShareOrders, "createdAt:desc");
  if (!order) return std::unexpected(order.error());
  auto page = KeysetPage::read(c.req, **order, kWholeListPage, kWholeListPage);
  if (!page) return std::unexpected(page.error());
  std::vector<std::string> ids;
  {
    auto rows =
        c.svc.db.query("SELECT id, created_at, rowid FROM shares WHERE owner_id = ?1 AND " +
                           page->afterNumbered(3) + " ORDER BY " + page->orderBy() + " LIMIT ?2",
                       c.me().userId, page->fetch());
    page->bindAfter(rows, 3);
    while (page->next(rows)) ids.push_back(rows.text(0));
  }
  auto shares = json::array();
  for (const auto& id : ids) shares.push_back(shareJson(c.svc, id));
  // The list is the answer itself, so its cursor travels in the envelope's meta.
  return Reply{shares, json{{"nextCursor", page->nextCursor()}}};
}

Result regenerateCode(Context& c) {
  const auto id = c.param(1);
  auto row = c.svc.db.query("SELECT revoked_at FROM shares WHERE id = ?1 AND owner_id = ?2", id,
                            c.me().userId);
  if (!row.step()) return std::unexpected(err::notFound("Share not found."));
  if (!row.is_null(0))
    return std::unexpected(ApiError{410, "LINK_REVOKED", "This share has been revoked."});
  auto album = c.svc.db.query("SELECT album_id FROM shares WHERE id = ?1", id);
  if (album.step() && !albumIsPublic(c.svc, album.text(0))) return std::unexpected(privateAlbum());
  const auto expires = nowMs() + kCodeTtlMs;
  // Codes are looked up by their MAC, which must be unique; a clash is retried with a new code.
  for (int attempt = 0; attempt < 5; ++attempt) {
    const auto code = newAlbumCode();
    auto clash =
        c.svc.db.query("SELECT 1 FROM shares WHERE code_mac = ?1", albumCodeMac(c.svc, code));
    if (clash.step()) continue;
    c.svc.db.exec("UPDATE shares SET code_mac = ?1, code_expires_at = ?2 WHERE id = ?3",
                  albumCodeMac(c.svc, code), expires, id);
    recordActivity(c, "share.code", "share", id);
    return Reply{{{"code", code}, {"codeExpiresAt", isoTime(expires)}}};
  }
  return std::unexpected(
      ApiError{500, "INTERNAL_ERROR", "Something went wrong. Please try again."});
}

Result revokeShare(Context& c) {
  const auto id = c.param(1);
  // The share's creator or the album's owner may end it.
  auto row = c.svc.db.query(
      "SELECT s.revoked_at FROM shares s JOIN albums a ON a.id = s.album_id WHERE s.id = ?1 AND "
      "(s.owner_id = ?2 OR a.owner_id = ?2)",
      id, c.me().userId);
  if (!row.step()) return std::unexpected(err::notFound("Share not found."));
  if (row.is_null(0)) {
    c.svc.db.exec(
        "UPDATE shares SET revoked_at = ?1, code_mac = NULL, code_expires_at = NULL WHERE id = ?2",
        nowMs(), id);
    recordActivity(c, "share.revoke", "share", id);
  }
  return Reply{shareJson(c.svc, id)};
}

// Sort keys of the shared-with-me list. The search screen sends its own keys to every source, so
// "createdAt" (when the entry was made, which is when it was shared) is taken as "sharedAt".
// Columns are those of sharedWithMe's query; one membership per album, so the album id is unique.
constexpr SortKey kSharedDesc[] = {{"m.created_at", 4, true}, {"a.id", 0, true, Kind::Text}};
constexpr SortKey kSharedAsc[] = {{"m.created_at", 4}, {"a.id", 0, false, Kind::Text}};
constexpr SortKey kSharedNameAsc[] = {{"a.name COLLATE NOCASE", 1, false, Kind::Text},
                                      {"a.id", 0, false, Kind::Text}};
constexpr SortKey kSharedNameDesc[] = {{"a.name COLLATE NOCASE", 1, true, Kind::Text},
                                       {"a.id", 0, true, Kind::Text}};
constexpr ListOrder kSharedOrders[] = {
    {"sharedAt:desc", kSharedDesc}, {"sharedAt:asc", kSharedAsc}, {"createdAt:desc", kSharedDesc},
    {"createdAt:asc", kSharedAsc},  {"name:asc", kSharedNameAsc}, {"name:desc", kSharedNameDesc},
};

// Albums the caller is a member of, minus those the caller hid. `sharedBy` is the sharer's name,
// as the screens show it; `sharedById` names the account.
Result sharedWithMe(Context& c) {
  const auto type = c.req.get_param_value("type");
  if (!type.empty() && type != "all" && type != "album") return Reply{json::array()};
  const auto order = readOrder(c.req, kSharedOrders, "sharedAt:desc");
  if (!order) return std::unexpected(order.error());
  auto page = KeysetPage::read(c.req, **order, kWholeListPage, kWholeListPage);
  if (!page) return std::unexpected(page.error());
  auto rows = c.svc.db.query(
      "SELECT a.id, a.name, sharer.id, sharer.name, m.created_at, COALESCE(s.scope, 'full'), "
      "a.pin_hash IS NOT NULL, m.role, COALESCE(p.is_favorite, 0), a.cover_file_id "
      "FROM album_members m JOIN albums a ON a.id = m.album_id "
      "LEFT JOIN shares s ON s.id = m.share_id "
      "JOIN users sharer ON sharer.id = COALESCE(m.added_by, s.owner_id, a.owner_id) "
      "LEFT JOIN album_prefs p ON p.album_id = a.id AND p.user_id = m.user_id "
      "WHERE m.user_id = ?1 AND COALESCE(p.hidden, 0) = 0 AND " +
          page->afterNumbered(3) + " ORDER BY " + page->orderBy() + " LIMIT ?2",
      c.me().userId, page->fetch());
  page->bindAfter(rows, 3);
  auto entries = json::array();
  const auto entryJson = [](const Statement& row) -> json {
    return {{"id", row.text(0)},
            {"type", "album"},
            {"name", row.text(1)},
            {"sharedBy", row.text(3)},
            {"sharedById", row.text(2)},
            {"sharedByName", row.text(3)},
            {"sharedAt", isoTime(row.integer(4))},
            {"scope", row.text(5)},
            {"pinRequired", row.integer(6) != 0},
            {"role", row.text(7)},
            {"isFavorite", row.integer(8) != 0},
            {"coverFileId", row.is_null(9) ? json(nullptr) : json(row.text(9))}};
  };
  while (page->next(rows)) entries.push_back(entryJson(rows));
  return Reply{entries, json{{"nextCursor", page->nextCursor()}}};
}

}  // namespace

void mountShares(Router& r) {
  r.post("/shares", createShare);
  r.get("/shares", listShares);
  r.post("/shares/([^/]+)/regenerate-code", regenerateCode);
  r.del("/shares/([^/]+)", revokeShare);
  r.get("/shared-with-me", sharedWithMe);
}

}  // namespace svc
