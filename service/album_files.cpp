// PATCH /albums/{id}/files: `add` puts the caller's own files into the album (whoever may upload to
// it); `remove` takes files out, which the album's owner may do for any of them and a member for
// their own. Removed files stay in their owner's library. Every id is checked before anything
// changes; ids not in the album are ignored by `remove`.
#include "access.hpp"
#include "activity.hpp"
#include "files_routes.hpp"

namespace svc {
namespace {

constexpr std::size_t kMaxIds = 500;

[[nodiscard]] std::expected<std::vector<std::string>, ApiError> idList(const json& body,
                                                                       const char* key) {
  std::vector<std::string> ids;
  if (!body.contains(key)) return ids;
  const auto& list = body[key];
  if (!list.is_array() || list.size() > kMaxIds) {
    return std::unexpected(
        err::validation(std::string(key) + " must be a list of at most 500 file ids."));
  }
  for (const auto& id : list) {
    if (!id.is_string()) return std::unexpected(err::validation("File ids must be strings."));
    ids.push_back(id.get<std::string>());
  }
  return ids;
}

Result changeAlbumFiles(Context& c) {
  const auto albumId = c.param(1);
  auto add = idList(c.body, "add");
  if (!add) return std::unexpected(add.error());
  auto remove = idList(c.body, "remove");
  if (!remove) return std::unexpected(remove.error());
  auto grant = albumForCaller(c, albumId);
  if (!grant) return std::unexpected(grant.error());
  if (!add->empty()) {
    if (auto upload = albumForUpload(c, albumId); !upload) return std::unexpected(upload.error());
    for (const auto& id : *add) {
      auto file = ownFile(c, id);
      if (!file) return std::unexpected(file.error());
      if (file->deletedAt) return std::unexpected(err::validation("A file is in the trash."));
    }
  }
  auto& db = c.svc.db;
  const auto now = nowMs();
  Transaction tx(db);
  std::int64_t added = 0, removed = 0;
  for (const auto& id : *add) {
    // Moving from another album takes it off that album's cover.
    db.exec(
        "UPDATE albums SET cover_file_id = NULL WHERE cover_file_id = ?1 AND id <> ?2 AND id = "
        "(SELECT album_id FROM files WHERE id = ?1)",
        id, albumId);
    db.exec("UPDATE files SET album_id = ?1, updated_at = ?2 WHERE id = ?3 AND album_id IS NOT ?1",
            albumId, now, id);
    added += db.changes();
  }
  const std::string onlyOwner = grant->role == AlbumRole::Owner ? "" : c.me().userId;
  for (const auto& id : *remove) {
    db.exec(
        "UPDATE files SET album_id = NULL, updated_at = ?1 WHERE id = ?2 AND album_id = ?3 AND "
        "(?4 = '' OR owner_id = ?4)",
        now, id, albumId, onlyOwner);
    if (db.changes() == 0) continue;
    ++removed;
    db.exec("UPDATE albums SET cover_file_id = NULL WHERE id = ?1 AND cover_file_id = ?2", albumId,
            id);
  }
  if (added > 0) recordActivity(c, "album.add_files", "album", albumId);
  if (removed > 0) recordActivity(c, "album.remove_files", "album", albumId);
  tx.commit();
  return Reply{{{"added", added}, {"removed", removed}}};
}

}  // namespace

void mountAlbumFiles(Router& r) {
  r.patch("/albums/([^/]+)/files", changeAlbumFiles);
}

}  // namespace svc
