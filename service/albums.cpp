// Albums: list (own and joined, sort, filters, cursor pages), create, read, update (including
// PIN, tags and cover), delete, the PIN check and the tags in use. Members read an album; the owner
// changes it, except that every member keeps a favourite mark of their own and editors may rename,
// tag and pick the cover when the album lets them (anyoneCanEditMeta; album_access.hpp).
#include <fmt/core.h>

#include <algorithm>
#include <array>

#include "access.hpp"
#include "activity.hpp"
#include "album_access.hpp"
#include "crypto.hpp"
#include "keyset_page.hpp"
#include "optional_caller.hpp"
#include "password_hashing.hpp"
#include "query_params.hpp"
#include "routes.hpp"

namespace svc {
namespace {

constexpr std::size_t kNameChars = 120;
constexpr std::size_t kDescriptionChars = 2000;
constexpr std::size_t kTagChars = 50;

// The favourite mark as the caller (?1) sees it: the album's own for its owner, the member's own
// preference for everyone else.
constexpr std::string_view kFavorite =
    "CASE WHEN albums.owner_id = ?1 THEN albums.is_favorite ELSE COALESCE((SELECT p.is_favorite "
    "FROM album_prefs p WHERE p.album_id = albums.id AND p.user_id = ?1), 0) END";

// The album's cover: the photo its owner picked while it is still a live photo of the album, else
// the first live photo in the album's order (its photo list's: first shot first), else none. A
// chosen cover that left the album or went to the trash so gives way without anyone picking again.
constexpr std::string_view kCover =
    "COALESCE((SELECT c.id FROM files c WHERE c.id = albums.cover_file_id AND c.album_id = "
    "albums.id AND c.status = 'ready' AND c.deleted_at IS NULL), (SELECT f.id FROM files f WHERE "
    "f.album_id = albums.id AND f.status = 'ready' AND f.deleted_at IS NULL ORDER BY "
    "COALESCE(f.taken_at, f.created_at), f.name COLLATE NOCASE, f.id LIMIT 1))";

// The select list of album records; every such query binds the caller as ?1.
std::string albumColumns() {
  return "SELECT id, owner_id, name, description, visibility, " + std::string(kFavorite) + ", " +
         std::string(kCover) +
         ", tags, pin_hash, created_at, updated_at, (SELECT COUNT(*) FROM files "
         "WHERE files.album_id = albums.id AND files.status = 'ready' AND files.deleted_at IS "
         "NULL), EXISTS (SELECT 1 FROM album_members WHERE album_members.album_id = albums.id) OR "
         "EXISTS (SELECT 1 FROM shares WHERE shares.album_id = albums.id AND shares.revoked_at IS "
         "NULL) FROM albums ";
}

json albumJson(const Statement& row) {
  auto opt = [&](int col) -> json {
    return row.is_null(col) ? json(nullptr) : json(row.text(col));
  };
  return {{"id", row.text(0)},
          {"ownerId", row.text(1)},
          {"name", row.text(2)},
          {"description", opt(3)},
          {"visibility", row.text(4)},
          {"isFavorite", row.integer(5) != 0},
          {"coverFileId", opt(6)},
          {"tags", json::parse(row.text(7), nullptr, false)},
          {"pinRequired", !row.is_null(8)},
          {"photoCount", row.integer(11)},
          {"isShared", row.integer(12) != 0},
          {"createdAt", isoTime(row.integer(9))},
          {"updatedAt", isoTime(row.integer(10))}};
}

// The album as the caller sees it (their own favourite mark); nothing when it does not exist.
std::optional<json> albumRecord(Context& c, const std::string& id) {
  auto row = c.svc.db.query(albumColumns() + "WHERE id = ?2", c.me().userId, id);
  if (!row.step()) return std::nullopt;
  return albumJson(row);
}

ApiError noAlbum() {
  return err::notFound("Album not found.");
}

// Whitelisted: the sort key picks one of these fixed orders; request text never reaches the SQL.
// Columns are those of albumColumns().
using Kind = SortKey::Kind;
constexpr SortKey kUpdatedDesc[] = {{"updated_at", 10, true}, {"id", 0, true, Kind::Text}};
constexpr SortKey kCreatedDesc[] = {{"created_at", 9, true}, {"id", 0, true, Kind::Text}};
constexpr SortKey kCreatedAsc[] = {{"created_at", 9}, {"id", 0, false, Kind::Text}};
constexpr SortKey kNameAsc[] = {{"name COLLATE NOCASE", 2, false, Kind::Text},
                                {"id", 0, false, Kind::Text}};
constexpr SortKey kNameDesc[] = {{"name COLLATE NOCASE", 2, true, Kind::Text},
                                 {"id", 0, true, Kind::Text}};
constexpr ListOrder kOrders[] = {
    {"updatedAt:desc", kUpdatedDesc}, {"createdAt:desc", kCreatedDesc},
    {"createdAt:asc", kCreatedAsc},   {"name:asc", kNameAsc},
    {"name:desc", kNameDesc},
};

// The caller's albums and the albums they are a member of; `ownerId` tells them apart.
Result listAlbums(Context& c) {
  const auto& req = c.req;
  const auto order = readOrder(req, kOrders, "updatedAt:desc");
  if (!order) return std::unexpected(order.error());
  auto page = KeysetPage::read(c.req, **order, 50, 200);
  if (!page) return std::unexpected(page.error());
  const bool favorite = req.get_param_value("favorite") == "true";
  const auto q = req.get_param_value("q");
  const auto tag = req.get_param_value("tag");
  auto rows = c.svc.db.query(
      albumColumns() +
          "WHERE (owner_id = ?1 OR EXISTS (SELECT 1 FROM album_members m WHERE m.album_id = "
          "albums.id AND m.user_id = ?1)) AND (?2 = 0 OR " +
          std::string(kFavorite) +
          " = 1) AND (?3 = '' OR name LIKE ?4 ESCAPE '\\') AND (?5 = '' OR EXISTS (SELECT 1 FROM "
          "json_each(albums.tags) WHERE value = lower(?5))) AND " +
          page->afterNumbered(7) + " ORDER BY " + page->orderBy() + " LIMIT ?6",
      c.me().userId, favorite, q, containsPattern(q), tag, page->fetch());
  page->bindAfter(rows, 7);
  auto albums = json::array();
  while (page->next(rows)) albums.push_back(albumJson(rows));
  return Reply{{{"albums", albums}, {"nextCursor", page->nextCursor()}}};
}

// `text` within `max` characters: what the limits count, so "é" is one, not two.
bool withinChars(const std::string& text, std::size_t max) {
  return charCount(text) <= max;
}

// The argon2 hash of a new PIN in `body`, made before the caller's transaction starts so that
// hashing runs outside the service lock; nothing when the body sets no PIN.
[[nodiscard]] std::expected<std::optional<std::string>, ApiError> newPinHash(Context& c,
                                                                             const json& body) {
  if (!body.contains("pin")) return std::nullopt;
  const auto pin = str(body, "pin").value_or("");
  const bool digits =
      std::all_of(pin.begin(), pin.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
  if (pin.size() < 4 || pin.size() > 6 || !digits)
    return std::unexpected(err::validation("The PIN has 4 to 6 digits."));
  auto hash = hashSecret(c.svc, pin);
  if (!hash) return std::unexpected(hash.error());
  return *hash;
}

// The fields an editor may change when the album lets members edit its metadata.
bool editorField(const std::string& key) {
  return key == "name" || key == "tags" || key == "coverFileId";
}

// Validates and writes the editable fields present in `body`; shared by create and update.
// `pinHash` is newPinHash's answer for the same body. The favourite mark is the caller's own:
// the album's for its owner, the member's preference otherwise.
std::optional<ApiError> applyFields(Context& c, const AlbumGrant& grant, const json& body,
                                    const std::optional<std::string>& pinHash) {
  auto& db = c.svc.db;
  const auto& id = grant.albumId;
  if (body.contains("name")) {
    const auto name = str(body, "name");
    if (!name) return err::validation("name must be a string.");
    const auto clean = trimmed(*name);
    if (clean.empty() || !withinChars(clean, kNameChars))
      return err::validation("Album name is required (at most 120 characters).");
    db.exec("UPDATE albums SET name = ?1 WHERE id = ?2", clean, id);
  }
  if (body.contains("description")) {
    auto description = str(body, "description");
    if (!body["description"].is_null() && !description)
      return err::validation("description must be a string or null.");
    if (description && !withinChars(*description, kDescriptionChars))
      return err::validation("The description has at most 2000 characters.");
    if (description && trimmed(*description).empty()) description.reset();
    db.exec("UPDATE albums SET description = ?1 WHERE id = ?2", description, id);
  }
  if (body.contains("visibility")) {
    const auto visibility = str(body, "visibility").value_or("");
    if (visibility != "public" && visibility != "private")
      return err::validation("visibility must be public or private.");
    db.exec("UPDATE albums SET visibility = ?1 WHERE id = ?2", visibility, id);
  }
  if (body.contains("isFavorite")) {
    if (!body["isFavorite"].is_boolean()) return err::validation("isFavorite must be a boolean.");
    const bool favorite = body["isFavorite"].get<bool>();
    if (grant.role == AlbumRole::Owner) {
      db.exec("UPDATE albums SET is_favorite = ?1 WHERE id = ?2", favorite, id);
    } else {
      db.exec(
          "INSERT INTO album_prefs (album_id, user_id, is_favorite) VALUES (?1, ?2, ?3) ON "
          "CONFLICT (album_id, user_id) DO UPDATE SET is_favorite = excluded.is_favorite",
          id, c.me().userId, favorite);
    }
  }
  if (body.contains("coverFileId")) {
    const auto cover = str(body, "coverFileId");
    if (!body["coverFileId"].is_null()) {
      if (!cover) return err::validation("coverFileId must be a file id or null.");
      if (auto refused = checkAlbumCover(db, id, *cover)) return refused;
    }
    db.exec("UPDATE albums SET cover_file_id = ?1 WHERE id = ?2", cover, id);
  }
  if (body.contains("tags")) {
    const auto& tags = body["tags"];
    if (!tags.is_array() || tags.size() > 20)
      return err::validation("tags must be an array of at most 20 strings.");
    auto clean = json::array();
    for (const auto& t : tags) {
      if (!t.is_string()) return err::validation("tags must be strings.");
      auto tag = trimmed(t.get<std::string>());
      std::transform(tag.begin(), tag.end(), tag.begin(),
                     [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
      if (tag.empty() || !withinChars(tag, kTagChars))
        return err::validation("Each tag has 1 to 50 characters.");
      if (std::find(clean.begin(), clean.end(), tag) == clean.end()) clean.push_back(tag);
    }
    db.exec("UPDATE albums SET tags = ?1 WHERE id = ?2", clean.dump(), id);
  }
  if (pinHash) {
    db.exec("UPDATE albums SET pin_hash = ?1 WHERE id = ?2", *pinHash, id);
  } else if (body.contains("clearPin")) {
    if (!body["clearPin"].is_boolean()) return err::validation("clearPin must be a boolean.");
    if (body["clearPin"].get<bool>())
      db.exec("UPDATE albums SET pin_hash = NULL WHERE id = ?1", id);
  }
  // A member's own favourite mark is not a change to the album.
  const bool onlyFavorite = grant.role != AlbumRole::Owner && body.size() == 1;
  if (!onlyFavorite) db.exec("UPDATE albums SET updated_at = ?1 WHERE id = ?2", nowMs(), id);
  return std::nullopt;
}

// What a member may change: their own favourite mark; name, tags and cover too for an editor of an
// album that lets members edit its metadata. Anything else is the owner's.
std::optional<ApiError> memberMayChange(Context& c, const AlbumGrant& grant, const json& body) {
  const bool editor =
      grant.role == AlbumRole::Editor && albumSettings(c.svc, grant.albumId).anyoneCanEditMeta;
  for (const auto& [key, value] : body.items()) {
    if (key == "isFavorite" || (editor && editorField(key))) continue;
    return err::forbidden(editor ? "Editors can change the album's name, tags and cover only."
                                 : "Only the album's owner can change this.");
  }
  return std::nullopt;
}

Result createAlbum(Context& c) {
  if (trimmed(str(c.body, "name").value_or("")).empty())
    return std::unexpected(err::validation("Album name is required."));
  const auto pinHash = newPinHash(c, c.body);
  if (!pinHash) return std::unexpected(pinHash.error());
  Transaction tx(c.svc.db);
  const auto id = crypto::randomId();
  const auto now = nowMs();
  c.svc.db.exec(
      "INSERT INTO albums (id, owner_id, name, created_at, updated_at) VALUES (?1, ?2, '', ?3, ?3)",
      id, c.me().userId, now);
  const AlbumGrant grant{id, c.me().userId, "", AlbumRole::Owner, false};
  if (auto refused = applyFields(c, grant, c.body, *pinHash)) return std::unexpected(*refused);
  recordActivity(c, "album.create", "album", id);
  tx.commit();
  return Reply{*albumRecord(c, id), std::nullopt, 201};
}

Result getAlbum(Context& c) {
  // Members read the album too (with its PIN); strangers are told it does not exist.
  const auto id = c.param(1);
  auto grant = albumForCaller(c, id);
  if (!grant) return std::unexpected(grant.error());
  auto record = albumRecord(c, id);
  if (!record) return std::unexpected(noAlbum());
  return Reply{*record};
}

Result updateAlbum(Context& c) {
  const auto id = c.param(1);
  // Members can see the album (with its PIN), so what they may not change is refused rather than
  // told it does not exist.
  auto grant = albumForCaller(c, id);
  if (!grant) return std::unexpected(grant.error());
  if (grant->role != AlbumRole::Owner) {
    if (auto refused = memberMayChange(c, *grant, c.body)) return std::unexpected(*refused);
  }
  const auto pinHash = newPinHash(c, c.body);
  if (!pinHash) return std::unexpected(pinHash.error());
  // The album may have gone, or the caller's role changed, while the PIN was hashed.
  if (*pinHash) {
    grant = ownedAlbum(c, id);
    if (!grant) return std::unexpected(grant.error());
  }
  Transaction tx(c.svc.db);
  if (auto refused = applyFields(c, *grant, c.body, *pinHash)) return std::unexpected(*refused);
  recordActivity(c, "album.update", "album", id);
  tx.commit();
  return Reply{*albumRecord(c, id)};
}

Result deleteAlbum(Context& c) {
  c.svc.db.exec("DELETE FROM albums WHERE id = ?1 AND owner_id = ?2", c.param(1), c.me().userId);
  if (c.svc.db.changes() == 0) {
    // Members know the album exists: they are refused as for any other change of the owner's.
    if (albumGrant(c.svc, c.param(1), c.me().userId))
      return std::unexpected(err::forbidden("Only the album's owner can change this."));
    return std::unexpected(noAlbum());
  }
  recordActivity(c, "album.delete", "album", c.param(1));
  return Reply{{{"deleted", true}}};
}

// Whether someone outside the album may open it through a live link: a share, or an event link
// that shows it.
bool openedByLink(Service& svc, const std::string& albumId) {
  return svc.db
      .query(
          "SELECT 1 FROM shares WHERE album_id = ?1 AND revoked_at IS NULL UNION ALL SELECT 1 "
          "FROM event_albums ea JOIN event_links l ON l.event_id = ea.event_id WHERE ea.album_id = "
          "?1 AND ea.link_excluded = 0 AND l.revoked_at IS NULL AND (l.scope = 'all' OR EXISTS "
          "(SELECT 1 FROM event_link_albums la WHERE la.link_id = l.id AND la.album_id = ?1)) "
          "LIMIT 1",
          albumId)
      .step();
}

// The lock screen's check, for everyone who may open the album: its owner and members, and
// visitors of a live link to it (signed in or not). Tries count against the same limit as the
// "x-album-pin" gate: per album and guesser.
Result verifyPin(Context& c) {
  const auto id = c.param(1);
  const auto caller = optionalCaller(c);
  const auto pinHash = [&]() -> std::optional<std::optional<std::string>> {
    auto row = c.svc.db.query("SELECT pin_hash FROM albums WHERE id = ?1", id);
    if (!row.step()) return std::nullopt;
    return row.optional_text(0);
  }();
  if (!pinHash) return std::unexpected(noAlbum());
  const bool inAlbum = caller && albumGrant(c.svc, id, caller->userId);
  if (!inAlbum && !openedByLink(c.svc, id)) return std::unexpected(noAlbum());
  if (!inAlbum && !caller && !albumSettings(c.svc, id).allowAnonView) {
    return std::unexpected(
        ApiError{403, "ANON_VIEW_DISABLED", "This album is not available for public viewing."});
  }
  if (!*pinHash) return Reply{{{"valid", true}}};
  const auto pin = str(c.body, "pin").value_or("");
  const ApiError wrong{403, "ALBUM_PIN_REQUIRED", "That PIN is not right."};
  const auto who = caller ? caller->userId : "ip:" + c.ip();
  auto refused = verifyPinLimited(c.svc, **pinHash, pin, "album-pin:" + id + ":" + who, wrong);
  if (refused && refused->code != wrong.code) return std::unexpected(*refused);
  return Reply{{{"valid", !refused}}};
}

// Most used first; a tag is one group, so its name breaks ties.
constexpr SortKey kTagKeys[] = {{"COUNT(*)", 1, true}, {"j.value", 0, false, Kind::Text}};
constexpr ListOrder kTagOrder = {"count:desc", kTagKeys};

Result listTags(Context& c) {
  auto page = KeysetPage::read(c.req, kTagOrder, kWholeListPage, kWholeListPage);
  if (!page) return std::unexpected(page.error());
  auto rows = c.svc.db.query(
      "SELECT j.value, COUNT(*) FROM albums, json_each(albums.tags) j WHERE albums.owner_id = ?1 "
      "GROUP BY j.value HAVING " +
          page->afterNumbered(3) + " ORDER BY " + page->orderBy() + " LIMIT ?2",
      c.me().userId, page->fetch());
  page->bindAfter(rows, 3);
  auto tags = json::array();
  while (page->next(rows)) tags.push_back({{"name", rows.text(0)}, {"count", rows.integer(1)}});
  return Reply{tags, json{{"nextCursor", page->nextCursor()}}};
}

}  // namespace

void mountAlbums(Router& r) {
  r.get("/albums", listAlbums);
  r.post("/albums", createAlbum);
  r.get("/albums/tags", listTags);  // before /albums/{id}, which would otherwise match "tags"
  r.get("/albums/([^/]+)", getAlbum);
  r.patch("/albums/([^/]+)", updateAlbum);
  r.del("/albums/([^/]+)", deleteAlbum);
  r.post("/albums/([^/]+)/verify-pin", verifyPin, Auth::None);
}

}  // namespace svc
