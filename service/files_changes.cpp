// Changing one file: PATCH /files/{id} (`name`, `isFavorite`, `albumId`, `folderId`; null takes it
// out of its album or folder), DELETE /files/{id} (to the trash), DELETE /files/{id}/permanent and
// POST /files/{id}/restore. Only the file's owner changes it; the owner of the album a file is in
// may also take it out of that album.
#include "access.hpp"
#include "activity.hpp"
#include "file_removal.hpp"
#include "files_routes.hpp"
#include "upload_input.hpp"

namespace svc {
namespace {

ApiError inTrash() {
  return err::validation("This file is in the trash. Restore it first.");
}

// Leaving an album takes the file off that album's cover.
void leaveAlbum(Db& db, const FileRow& file) {
  if (file.albumId) {
    db.exec("UPDATE albums SET cover_file_id = NULL WHERE id = ?1 AND cover_file_id = ?2",
            *file.albumId, file.id);
  }
}

// The album owner's one change to a file that is not theirs: out of the album.
Result removeFromOwnAlbum(Context& c, const std::string& id) {
  auto file = fileById(c.svc.db, id);
  const bool onlyAlbumId =
      c.body.size() == 1 && c.body.contains("albumId") && c.body["albumId"].is_null();
  if (!file || !file->ready() || !file->albumId || file->deletedAt)
    return std::unexpected(fileNotFound());
  auto grant = albumGrant(c.svc, *file->albumId, c.me().userId);
  if (!grant || grant->role != AlbumRole::Owner) return std::unexpected(fileNotFound());
  if (!onlyAlbumId) {
    return std::unexpected(err::forbidden("Only the file's owner can change it."));
  }
  Transaction tx(c.svc.db);
  leaveAlbum(c.svc.db, *file);
  c.svc.db.exec("UPDATE files SET album_id = NULL, updated_at = ?1 WHERE id = ?2", nowMs(), id);
  recordActivity(c, "album.remove_files", "album", *file->albumId);
  tx.commit();
  return Reply{fileJson(*fileById(c.svc.db, id))};
}

Result update(Context& c) {
  const auto id = c.param(1);
  auto file = ownFile(c, id);
  if (!file) return removeFromOwnAlbum(c, id);
  if (file->deletedAt) return std::unexpected(inTrash());
  const auto& body = c.body;
  auto& db = c.svc.db;
  Transaction tx(db);
  if (body.contains("name")) {
    auto name = cleanFileName(str(body, "name").value_or(""));
    if (!name) {
      return std::unexpected(err::validation(
          "The name needs 1 to 255 characters without control characters or slashes."));
    }
    db.exec("UPDATE files SET name = ?1 WHERE id = ?2", *name, id);
  }
  if (body.contains("isFavorite")) {
    if (!body["isFavorite"].is_boolean())
      return std::unexpected(err::validation("isFavorite must be a boolean."));
    db.exec("UPDATE files SET is_favorite = ?1 WHERE id = ?2", body["isFavorite"].get<bool>(), id);
  }
  if (body.contains("albumId")) {
    const auto albumId = str(body, "albumId");
    if (!body["albumId"].is_null() && (!albumId || albumId->empty()))
      return std::unexpected(err::validation("albumId must be an album id or null."));
    if (albumId != file->albumId) {
      if (albumId) {
        if (auto grant = albumForUpload(c, *albumId); !grant) return std::unexpected(grant.error());
      }
      leaveAlbum(db, *file);
      db.exec("UPDATE files SET album_id = ?1 WHERE id = ?2", albumId, id);
    }
  }
  if (body.contains("folderId")) {
    const auto folderId = str(body, "folderId");
    if (!body["folderId"].is_null() && (!folderId || folderId->empty()))
      return std::unexpected(err::validation("folderId must be a folder id or null."));
    if (folderId) {
      if (auto refused = ownFolder(c, *folderId, true)) return std::unexpected(*refused);
    }
    db.exec("UPDATE files SET folder_id = ?1 WHERE id = ?2", folderId, id);
  }
  db.exec("UPDATE files SET updated_at = ?1 WHERE id = ?2", nowMs(), id);
  recordActivity(c, "file.update", "file", id);
  tx.commit();
  return Reply{fileJson(*fileById(db, id))};
}

Result trash(Context& c) {
  const auto id = c.param(1);
  auto file = ownFile(c, id);
  if (!file) return std::unexpected(fileNotFound());
  if (!file->deletedAt) {
    Transaction tx(c.svc.db);
    leaveAlbum(c.svc.db, *file);
    c.svc.db.exec(
        "UPDATE files SET deleted_at = ?1, trash_root = NULL, updated_at = ?1 WHERE id = ?2",
        nowMs(), id);
    recordActivity(c, "file.delete", "file", id);
    tx.commit();
  }
  return Reply{{{"deleted", true}}};
}

Result erase(Context& c) {
  const auto id = c.param(1);
  if (!ownFile(c, id)) return std::unexpected(fileNotFound());
  Transaction tx(c.svc.db);
  const auto erased = eraseFileRows(c.svc.db, {id});
  recordActivity(c, "file.delete_permanent", "file", id);
  tx.commit();
  removeErasedBytes(c.svc, erased);
  return Reply{{{"deleted", true}, {"freedBytes", erased.bytes}}};
}

Result restore(Context& c) {
  const auto id = c.param(1);
  auto file = ownFile(c, id);
  if (!file) return std::unexpected(fileNotFound());
  if (file->deletedAt) {
    Transaction tx(c.svc.db);
    // Back where it was when that folder is still there; else at the top level.
    c.svc.db.exec(
        "UPDATE files SET deleted_at = NULL, trash_root = NULL, updated_at = ?1, folder_id = "
        "(SELECT id FROM folders WHERE id = files.folder_id AND deleted_at IS NULL) WHERE id = ?2",
        nowMs(), id);
    recordActivity(c, "file.restore", "file", id);
    tx.commit();
  }
  return Reply{fileJson(*fileById(c.svc.db, id))};
}

}  // namespace

void mountFileChanges(Router& r) {
  r.patch("/files/([^/]+)", update);
  r.del("/files/([^/]+)", trash);
  r.del("/files/([^/]+)/permanent", erase);
  r.post("/files/([^/]+)/restore", restore);
}

}  // namespace svc
