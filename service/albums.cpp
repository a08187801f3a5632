// Albums: list (sort, filters, cursor pages), create, read, update (including PIN and tags), delete
// and the tags in use. Members may read an album; only the owner changes it (album_access.hpp).
#include <fmt/core.h>

#include <algorithm>
#include <array>

#include "access.hpp"
#include "activity.hpp"
#include "album_access.hpp"
#include "crypto.hpp"
#include "query_params.hpp"
#include "routes.hpp"

namespace svc {
namespace {

constexpr const char* kAlbumColumns =
    "SELECT id, owner_id, name, description, visibility, is_favorite, cover_file_id, tags, "
    "pin_hash, created_at, "
    "updated_at, (SELECT COUNT(*) FROM files WHERE files.album_id = albums.id AND files.status = "
    "'ready' AND files.deleted_at IS NULL), EXISTS (SELECT 1 FROM album_members WHERE "
    "album_members.album_id = albums.id) OR EXISTS (SELECT 1 FROM shares WHERE shares.album_id = "
    "albums.id AND shares.revoked_at IS NULL) FROM albums ";

json albumJson(const Stmt& row) {
  auto opt = [&](int col) -> json { return row.isNull(col) ? json(nullptr) : json(row.text(col)); };
  return {{"id", row.text(0)},
          {"ownerId", row.text(1)},
          {"name", row.text(2)},
          {"description", opt(3)},
          {"visibility", row.text(4)},
          {"isFavorite", row.integer(5) != 0},
          {"coverFileId", opt(6)},
          {"tags", json::parse(row.text(7), nullptr, false)},
          {"pinRequired", !row.isNull(8)},
          {"photoCount", row.integer(11)},
          {"isShared", row.integer(12) != 0},
          {"createdAt", isoTime(row.integer(9))},
          {"updatedAt", isoTime(row.integer(10))}};
}

std::optional<json> ownAlbum(Context& c, const std::string& id) {
  auto row = c.svc.db.query(std::string(kAlbumColumns) + "WHERE id = ?1 AND owner_id = ?2", id,
                            c.me().userId);
  if (!row.step()) return std::nullopt;
  return albumJson(row);
}

ApiError noAlbum() {
  return err::notFound("Album not found.");
}

// Whitelisted: the sort key picks one of these fixed clauses; request text never reaches the SQL.
constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kSorts = {{
    {"updatedAt:desc", "updated_at DESC, id DESC"},
    {"createdAt:desc", "created_at DESC, id DESC"},
    {"createdAt:asc", "created_at ASC, id ASC"},
    {"name:asc", "name COLLATE NOCASE ASC, id ASC"},
    {"name:desc", "name COLLATE NOCASE DESC, id DESC"},
}};

Result listAlbums(Context& c) {
  const auto& req = c.req;
  const auto order = readSort(req, kSorts, "updatedAt:desc");
  if (!order) return std::unexpected(order.error());
  const auto page = readPage(c.req, 50, 200);
  if (!page) return std::unexpected(page.error());
  const bool favorite = req.get_param_value("favorite") == "true";
  const auto q = req.get_param_value("q");
  const auto tag = req.get_param_value("tag");
  auto rows = c.svc.db.query(std::string(kAlbumColumns) +
                                 "WHERE owner_id = ?1 AND (?2 = 0 OR is_favorite = 1) AND (?3 = '' "
                                 "OR name LIKE ?4 ESCAPE '\\') "
                                 "AND (?5 = '' OR EXISTS (SELECT 1 FROM json_each(albums.tags) "
                                 "WHERE value = lower(?5))) ORDER BY " +
                                 std::string(*order) + " LIMIT ?6 OFFSET ?7",
                             c.me().userId, favorite, q, containsPattern(q), tag, page->fetch(),
                             page->offset);
  auto albums = json::array();
  bool more = false;
  while (rows.step()) {
    if (static_cast<std::int64_t>(albums.size()) == page->limit) {
      more = true;
      break;
    }
    albums.push_back(albumJson(rows));
  }
  const json next = page->next(more);
  return Reply{{{"albums", albums}, {"nextCursor", next}}};
}

// Validates and writes the editable fields present in `body`; shared by create and update.
std::optional<ApiError> applyFields(Context& c, const std::string& id, const json& body) {
  auto& db = c.svc.db;
  if (body.contains("name")) {
    const auto name = trimmed(str(body, "name").value_or(""));
    if (name.empty() || name.size() > 120)
      return err::validation("Album name is required (at most 120 characters).");
    db.exec("UPDATE albums SET name = ?1 WHERE id = ?2", name, id);
  }
  if (body.contains("description")) {
    auto description = str(body, "description");
    if (!body["description"].is_null() && !description)
      return err::validation("description must be a string.");
    if (description && description->size() > 2000)
      return err::validation("Description is too long.");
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
    db.exec("UPDATE albums SET is_favorite = ?1 WHERE id = ?2", body["isFavorite"].get<bool>(), id);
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
      if (tag.empty() || tag.size() > 40)
        return err::validation("Each tag has 1 to 40 characters.");
      if (std::find(clean.begin(), clean.end(), tag) == clean.end()) clean.push_back(tag);
    }
    db.exec("UPDATE albums SET tags = ?1 WHERE id = ?2", clean.dump(), id);
  }
  if (body.contains("pin")) {
    const auto pin = str(body, "pin").value_or("");
    const bool digits =
        std::all_of(pin.begin(), pin.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
    if (pin.size() < 4 || pin.size() > 6 || !digits)
      return err::validation("The PIN has 4 to 6 digits.");
    auto hash = crypto::hashPassword(pin);
    if (!hash) return ApiError{500, "INTERNAL_ERROR", "Something went wrong. Please try again."};
    db.exec("UPDATE albums SET pin_hash = ?1 WHERE id = ?2", *hash, id);
  } else if (body.value("clearPin", false)) {
    db.exec("UPDATE albums SET pin_hash = NULL WHERE id = ?1", id);
  }
  db.exec("UPDATE albums SET updated_at = ?1 WHERE id = ?2", nowMs(), id);
  return std::nullopt;
}

Result createAlbum(Context& c) {
  if (trimmed(str(c.body, "name").value_or("")).empty())
    return std::unexpected(err::validation("Album name is required."));
  Transaction tx(c.svc.db);
  const auto id = crypto::randomId();
  const auto now = nowMs();
  c.svc.db.exec(
      "INSERT INTO albums (id, owner_id, name, created_at, updated_at) VALUES (?1, ?2, '', ?3, ?3)",
      id, c.me().userId, now);
  if (auto refused = applyFields(c, id, c.body)) return std::unexpected(*refused);
  recordActivity(c, "album.create", "album", id);
  tx.commit();
  return Reply{*ownAlbum(c, id), std::nullopt, 201};
}

Result getAlbum(Context& c) {
  // Members read the album too (with its PIN); strangers are told it does not exist.
  const auto id = c.param(1);
  auto grant = albumForCaller(c, id);
  if (!grant) return std::unexpected(grant.error());
  auto row = c.svc.db.query(std::string(kAlbumColumns) + "WHERE id = ?1", id);
  if (!row.step()) return std::unexpected(noAlbum());
  return Reply{albumJson(row)};
}

Result updateAlbum(Context& c) {
  const auto id = c.param(1);
  // Members can see the album, so they are refused rather than told it does not exist.
  if (auto owned = ownedAlbum(c, id); !owned) return std::unexpected(owned.error());
  Transaction tx(c.svc.db);
  if (auto refused = applyFields(c, id, c.body)) return std::unexpected(*refused);
  recordActivity(c, "album.update", "album", id);
  tx.commit();
  return Reply{*ownAlbum(c, id)};
}

Result deleteAlbum(Context& c) {
  c.svc.db.exec("DELETE FROM albums WHERE id = ?1 AND owner_id = ?2", c.param(1), c.me().userId);
  if (c.svc.db.changes() == 0) return std::unexpected(noAlbum());
  recordActivity(c, "album.delete", "album", c.param(1));
  return Reply{{{"deleted", true}}};
}

Result verifyPin(Context& c) {
  const auto id = c.param(1);
  auto row = c.svc.db.query("SELECT pin_hash FROM albums WHERE id = ?1 AND owner_id = ?2", id,
                            c.me().userId);
  if (!row.step()) return std::unexpected(noAlbum());
  if (row.isNull(0)) return Reply{{{"valid", true}}};
  // Four digits are guessable without a limit on tries; argon2 verification is constant time
  // itself.
  if (!c.svc.limiter.allow("pin:" + id + ":" + c.me().userId, 10, std::chrono::minutes(15))) {
    return std::unexpected(err::rateLimited());
  }
  return Reply{{{"valid", crypto::verifyPassword(row.text(0), str(c.body, "pin").value_or(""))}}};
}

Result listTags(Context& c) {
  auto rows = c.svc.db.query(
      "SELECT j.value, COUNT(*) FROM albums, json_each(albums.tags) j WHERE albums.owner_id = ?1 "
      "GROUP BY j.value ORDER BY COUNT(*) DESC, j.value ASC",
      c.me().userId);
  auto tags = json::array();
  while (rows.step()) tags.push_back({{"name", rows.text(0)}, {"count", rows.integer(1)}});
  return Reply{tags};
}

}  // namespace

void mountAlbums(Router& r) {
  r.get("/albums", listAlbums);
  r.post("/albums", createAlbum);
  r.get("/albums/tags", listTags);  // before /albums/{id}, which would otherwise match "tags"
  r.get("/albums/([^/]+)", getAlbum);
  r.patch("/albums/([^/]+)", updateAlbum);
  r.del("/albums/([^/]+)", deleteAlbum);
  r.post("/albums/([^/]+)/verify-pin", verifyPin);
}

}  // namespace svc
