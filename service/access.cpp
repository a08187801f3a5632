// File and folder access on top of the album roles.
#include "access.hpp"

#include <algorithm>

#include "face_lookup.hpp"

namespace svc {

ApiError fileNotFound() {
  return err::notFound("File not found.");
}

ApiError folderNotFound() {
  return err::notFound("Folder not found.");
}

// Refusals are cached like grants, so a wrong PIN costs one attempt per gate however many files
// are asked for. Map nodes do not move, so the returned reference stays valid through later
// lookups while the gate lives.
const std::expected<AlbumGrant, ApiError>& AlbumGate::grant(const std::string& albumId) {
  auto it = grants_.find(albumId);
  if (it == grants_.end()) it = grants_.emplace(albumId, albumForCaller(c_, albumId)).first;
  return it->second;
}

// The tests run from cheap to dear: the face search is reached only for someone else's file in an
// album that restricts its members.
bool AlbumGate::sees(const AlbumGrant& grant, const FileRow& file) {
  return file.ownerId == c_.me().userId || seesEveryPhoto(grant) ||
         std::ranges::binary_search(photosOfMe(grant.albumId), file.id);
}

const std::vector<std::string>& AlbumGate::photosOfMe(const std::string& albumId) {
  auto it = photosOfMe_.find(albumId);
  // An empty list is cached too, so a caller without an enrolled face is looked up once per album.
  if (it != photosOfMe_.end()) return it->second;
  std::vector<std::string> ids;
  if (const auto face = faces::enrolledFace(c_.svc.db, c_.me().userId)) {
    for (auto& match : faces::photosWithFace(c_.svc.db, *face, faces::kAlbumScope, albumId))
      ids.push_back(std::move(match.fileId));
    // The binary search in sees depends on this order.
    std::ranges::sort(ids);
  }
  return photosOfMe_.emplace(albumId, std::move(ids)).first->second;
}

const AlbumSettings& AlbumGate::settings(const std::string& albumId) {
  auto it = settings_.find(albumId);
  if (it == settings_.end()) it = settings_.emplace(albumId, albumSettings(c_.svc, albumId)).first;
  return it->second;
}

bool AlbumGate::seesEveryPhoto(const AlbumGrant& grant) {
  // The owner is decided before the settings are loaded. Any visibility other than "face_only"
  // shows everything.
  return grant.role == AlbumRole::Owner || settings(grant.albumId).photoVisibility != "face_only";
}

bool AlbumGate::hidesName(const AlbumGrant& grant, const std::string& fileOwnerId) {
  return grant.role != AlbumRole::Owner && fileOwnerId != c_.me().userId &&
         settings(grant.albumId).hideFileNames;
}

std::expected<ReadableFile, ApiError> readableFile(AlbumGate& gate, Context& c,
                                                   const std::string& fileId) {
  auto file = fileById(c.svc.db, fileId);
  if (!file || !file->ready()) return std::unexpected(fileNotFound());
  // The owner's path ends before any album check, so neither the PIN nor the trash matters. The
  // empty grant marks the file as the caller's own, which mayDownload relies on.
  if (file->ownerId == c.me().userId) return ReadableFile{std::move(*file), std::nullopt};
  // For anyone else, a file outside an album or in the trash does not exist.
  if (!file->albumId || file->deletedAt) return std::unexpected(fileNotFound());
  const auto& grant = gate.grant(*file->albumId);
  if (!grant) {
    // A locked album says so; an album the caller is not in hides its files.
    const auto& code = grant.error().code;
    if (code == "ALBUM_PIN_REQUIRED" || code == "RATE_LIMITED")
      return std::unexpected(grant.error());
    return std::unexpected(fileNotFound());
  }
  if (!gate.sees(*grant, *file)) return std::unexpected(fileNotFound());
  // The grant is copied out of the gate's cache, so the result may outlive the gate, as it does in
  // the overload below.
  return ReadableFile{std::move(*file), *grant};
}

std::expected<ReadableFile, ApiError> readableFile(Context& c, const std::string& fileId) {
  AlbumGate gate(c);
  return readableFile(gate, c, fileId);
}

std::expected<FileRow, ApiError> ownFile(Context& c, const std::string& fileId) {
  auto file = fileById(c.svc.db, fileId);
  if (!file || !file->ready() || file->ownerId != c.me().userId)
    return std::unexpected(fileNotFound());
  return std::move(*file);
}

bool mayDownload(Service& svc, const ReadableFile& readable) {
  if (!readable.grant) return true;
  return canDownload(readable.grant->role, albumSettings(svc, readable.grant->albumId));
}

std::expected<AlbumGrant, ApiError> albumForUpload(Context& c, const std::string& albumId) {
  auto grant = albumForCaller(c, albumId);
  // A stranger gets "not found" and a locked album its PIN error from albumForCaller; only someone
  // who may already see the album learns that uploading is refused.
  if (!grant) return grant;
  if (!canUpload(grant->role, albumSettings(c.svc, albumId))) {
    return std::unexpected(err::forbidden("Only the album's owner can add photos to it."));
  }
  return grant;
}

std::optional<ApiError> checkAlbumCover(Database& db, const std::string& albumId,
                                        const std::string& fileId) {
  // One query tests every condition, so a wrong album, an unconfirmed file and a trashed one all
  // give the same answer.
  auto row = db.query(
      "SELECT 1 FROM files WHERE id = ?1 AND album_id = ?2 AND status = 'ready' AND deleted_at IS "
      "NULL",
      fileId, albumId);
  if (!row.step()) return fileNotFound();
  return std::nullopt;
}

std::optional<ApiError> ownFolder(Context& c, const std::string& folderId, bool liveOnly) {
  auto row = c.svc.db.query("SELECT deleted_at FROM folders WHERE id = ?1 AND owner_id = ?2",
                            folderId, c.me().userId);
  // A null deleted_at means the folder is live. Here and above, an empty result means the check
  // passed.
  if (!row.step() || (liveOnly && !row.is_null(0))) return folderNotFound();
  return std::nullopt;
}

}  // namespace svc
