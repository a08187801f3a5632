// PATCH /albums/{id}/public-files: the owner marks which of the album's photos a "selected
// photos" share shows. `fileIds` replaces the whole set; `add` and `remove` change it.
#include "activity.hpp"
#include "album_access.hpp"
#include "routes.hpp"

namespace svc {
namespace {

// Changes an album's rows in album_public_files from up to three id lists, checking each list's
// shape before the transaction opens and each added file inside it. idList turns an absent key
// into an empty list, so setPublicFiles can walk replace, add and remove alike, and only the
// presence of fileIds decides whether the old set is cleared. Clearing comes first, then inserts,
// then removals, and the reply is read back after the commit.
[[nodiscard]] std::expected<std::vector<std::string>, ApiError> idList(const json& body,
                                                                       const char* key) {
  std::vector<std::string> ids;
  if (!body.contains(key)) return ids;
  const auto& list = body[key];
  if (!list.is_array() || list.size() > 1000)
    return std::unexpected(err::validation(std::string(key) + " must be an array of file ids."));
  for (const auto& id : list) {
    if (!id.is_string())
      return std::unexpected(err::validation(std::string(key) + " must be an array of file ids."));
    ids.push_back(id.get<std::string>());
  }
  return ids;
}

Result setPublicFiles(Context& c) {
  auto grant = ownedAlbum(c, c.param(1));
  if (!grant) return std::unexpected(grant.error());
  const auto& id = grant->albumId;
  if (!c.body.contains("fileIds") && !c.body.contains("add") && !c.body.contains("remove"))
    return std::unexpected(err::validation("Give fileIds, add or remove."));
  auto replace = idList(c.body, "fileIds");
  auto add = idList(c.body, "add");
  auto remove = idList(c.body, "remove");
  for (const auto* list : {&replace, &add, &remove}) {
    if (!*list) return std::unexpected(list->error());
  }
  auto& db = c.svc.db;
  Transaction tx(db);
  // Presence counts here, not length: an empty fileIds array still clears the whole set.
  if (c.body.contains("fileIds")) db.exec("DELETE FROM album_public_files WHERE album_id = ?1", id);
  for (const auto* list : {&*replace, &*add}) {
    for (const auto& fileId : *list) {
      auto row = db.query(
          "SELECT 1 FROM files WHERE id = ?1 AND album_id = ?2 AND status = 'ready' AND "
          "deleted_at IS NULL",
          fileId, id);
      // An id from another album, or of a file not ready or deleted, ends the request before the
      // commit.
      if (!row.step()) return std::unexpected(err::notFound("File not found in this album."));
      db.exec("INSERT OR IGNORE INTO album_public_files (album_id, file_id) VALUES (?1, ?2)", id,
              fileId);
    }
  }
  // Removals run last, so they win: fileIds [a, b] with add [c] and remove [b] leaves a and c. An
  // id that is not in the set matches no row and is no error.
  for (const auto& fileId : *remove) {
    db.exec("DELETE FROM album_public_files WHERE album_id = ?1 AND file_id = ?2", id, fileId);
  }
  recordActivity(c, "album.update", "album", id);
  tx.commit();
  auto rows = db.query(
      "SELECT p.file_id FROM album_public_files p JOIN files f ON f.id = p.file_id WHERE "
      "p.album_id = ?1 AND f.album_id = ?1 ORDER BY f.created_at, f.id",
      id);
  auto ids = json::array();
  while (rows.step()) ids.push_back(rows.text(0));
  return Reply{{{"fileIds", ids}}};
}

}  // namespace

void mountAlbumPublicFiles(Router& r) {
  r.patch("/albums/([^/]+)/public-files", setPublicFiles);
}

}  // namespace svc
