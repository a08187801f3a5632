// Permanent deletion of files and the clean-up of what expired.
#include "file_removal.hpp"

#include "outside_lock.hpp"
#include "storage_paths.hpp"

namespace svc {

// Erases files in two steps around a commit: eraseFileRows deletes rows and reports what went, and
// removeErasedBytes then takes that report to clear the storage. purgeExpired runs both steps
// itself. Ids without a row are skipped, so a duplicate is counted once.
Erased eraseFileRows(Database& db, const std::vector<std::string>& fileIds) {
  Erased erased;
  for (const auto& id : fileIds) {
    auto row = db.query("SELECT size_bytes, status FROM files WHERE id = ?1", id);
    if (!row.step()) continue;
    // Erasing a ready file of 500 bytes and a pending one of 300 reports 500, yet both ids are
    // listed for removal from storage.
    if (row.text(1) == "ready") erased.bytes += row.integer(0);
    db.exec("UPDATE albums SET cover_file_id = NULL WHERE cover_file_id = ?1", id);
    db.exec("UPDATE events SET cover_file_id = NULL WHERE cover_file_id = ?1", id);
    db.exec("DELETE FROM files WHERE id = ?1", id);
    erased.fileIds.push_back(id);
  }
  return erased;
}

void removeErasedBytes(Service& svc, const Erased& erased) {
  if (erased.fileIds.empty()) return;
  outsideLock(svc, [&] {
    for (const auto& id : erased.fileIds) storage::removeStoredFile(svc.config.dataDir, id);
  });
}

// The walk starts with the folder itself and relies on parent links forming a tree. Files already
// in the trash are included.
std::vector<std::string> filesUnderFolder(Database& db, const std::string& folderId) {
  auto rows = db.query(
      "WITH RECURSIVE sub(id) AS (SELECT ?1 UNION ALL SELECT f.id FROM folders f JOIN sub ON "
      "f.parent_id = sub.id) SELECT id FROM files WHERE folder_id IN (SELECT id FROM sub)",
      folderId);
  std::vector<std::string> ids;
  while (rows.step()) ids.push_back(rows.text(0));
  return ids;
}

void purgeExpired(Service& svc, const std::string& userId, std::int64_t nowMs) {
  auto& db = svc.db;
  std::vector<std::string> ids;
  // Two ranges of their own indexes (files_pending, files_trashed): this runs on every upload
  // intent, and one condition over both would walk all of the account's files.
  auto collect = [&](Statement rows) {
    while (rows.step()) ids.push_back(rows.text(0));
  };
  collect(db.query(
      "SELECT id FROM files WHERE owner_id = ?1 AND status = 'pending' AND upload_expires_at < ?2",
      userId, nowMs - kStaleUploadGraceMs));
  // A file may be in both; the second erase of it finds no row.
  collect(db.query(
      "SELECT id FROM files WHERE owner_id = ?1 AND deleted_at IS NOT NULL AND deleted_at < ?2",
      userId, nowMs - kTrashKeepMs));
  Transaction tx(db);
  const auto erased = eraseFileRows(db, ids);
  // Sub-folders go with their parent (ON DELETE CASCADE); their files were trashed with it and
  // were erased above.
  db.exec("DELETE FROM folders WHERE owner_id = ?1 AND deleted_at IS NOT NULL AND deleted_at < ?2",
          userId, nowMs - kTrashKeepMs);
  tx.commit();
  removeErasedBytes(svc, erased);
}

}  // namespace svc
