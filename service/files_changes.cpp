// Changing one file: PATCH /files/{id} (`name`, `isFavorite`, `albumId`, `folderId`; null takes it
// out of its album or folder), DELETE /files/{id} (to the trash), DELETE /files/{id}/permanent and
// POST /files/{id}/restore. Only the file's owner changes or deletes it. Everyone else who can see
// it (album members, the album's owner) keeps a favourite mark of their own on it, and the owner
// of the album it is in may take it out of that album (back to its owner's library); asked to
// delete someone else's photo, they are told so (FORBIDDEN), and nothing is deleted.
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
void leaveAlbum(Database& db, const FileRow& file) {
  if (file.albumId) {
    db.exec("UPDATE albums SET cover_file_id = NULL WHERE id = ?1 AND cover_file_id = ?2",
            *file.albumId, file.id);
  }
}

ApiError notYours() {
  return err::forbidden("Only the person who uploaded this photo can change or delete it.");
}

// Someone else's photo, as its viewer may change it: their own favourite mark, and, for the owner
// of its album, taking it out of that album.
Result updateOthers(Context& c, const std::string& id) {
  AlbumGate gate(c);
  auto readable = readableFile(gate, c, id);
  if (!readable) return std::unexpected(readable.error());
  const auto& file = readable->file;
  const bool albumOwner = readable->grant && readable->grant->role == AlbumRole::Owner;
  for (const auto& [key, value] : c.body.items()) {
    if (key == "isFavorite") continue;
    if (key == "albumId" && albumOwner && value.is_null()) continue;
    return std::unexpected(
        albumOwner ? err::forbidden("Only the person who uploaded this photo can change it; you "
                                    "can take it out of your album.")
                   : notYours());
  }
  if (c.body.contains("isFavorite") && !c.body["isFavorite"].is_boolean())
    return std::unexpected(err::validation("isFavorite must be a boolean."));
  Transaction tx(c.svc.db);
  if (c.body.contains("isFavorite"))
    setFavoriteFor(c.svc.db, file, c.me().userId, c.body["isFavorite"].get<bool>());
  if (c.body.contains("albumId")) {
    leaveAlbum(c.svc.db, file);
    c.svc.db.exec("UPDATE files SET album_id = NULL, updated_at = ?1 WHERE id = ?2", nowMs(), id);
    recordActivity(c, "album.remove_files", "album", *file.albumId);
  }
  tx.commit();
  auto now = *fileById(c.svc.db, id);
  now.isFavorite = favoriteFor(c.svc.db, now, c.me().userId);
  if (readable->grant && gate.hidesName(*readable->grant, now.ownerId)) now.name.clear();
  return Reply{fileJson(now)};
}

// Deleting is the file owner's alone; those who can see someone else's photo hear why not.
ApiError refuseDelete(Context& c, const std::string& id) {
  auto readable = readableFile(c, id);
  return readable ? notYours() : readable.error();
}

Result update(Context& c) {
  const auto id = c.param(1);
  auto file = ownFile(c, id);
  if (!file) return updateOthers(c, id);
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
  if (!file) return std::unexpected(refuseDelete(c, id));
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
  if (!ownFile(c, id)) return std::unexpected(refuseDelete(c, id));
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
