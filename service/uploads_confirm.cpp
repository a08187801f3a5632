// POST /uploads/{fileId}/confirm: the bytes are in place, so the file becomes visible. The stored
// size must be the declared one and, when the body names a `sha256`, the bytes must hash to it.
// Confirming twice answers the same record (a client retries when an answer is lost). A file whose
// folder went to the trash meanwhile lands at the top level. A photo the service can read has its
// grid thumbnail made ahead (thumbnail_queue.hpp). Bytes that are not an image of the declared
// type are refused (upload_bytes_check.hpp). The right to add to the album and the album's
// one copy of each photo are checked again here, as they stand at the moment the photo lands.
// A selfie (an intent with `purpose` "selfie") is confirmed apart from the library, uncharged,
// and only the newest few of them are kept.
#include "access.hpp"
#include "activity.hpp"
#include "album_access.hpp"
#include "capture_time.hpp"
#include "face_worker.hpp"
#include "file_removal.hpp"
#include "files_routes.hpp"
#include "outside_lock.hpp"
#include "storage_paths.hpp"
#include "storage_usage.hpp"
#include "thumbnail_queue.hpp"
#include "thumbnails.hpp"
#include "upload_bytes_check.hpp"
#include "upload_input.hpp"

namespace svc {
namespace {

// The pending upload and its bytes, when the confirm refuses it for good.
void dropUpload(Service& svc, const std::string& id) {
  Transaction tx(svc.db);
  const auto erased = eraseFileRows(svc.db, {id});
  tx.commit();
  removeErasedBytes(svc, erased);
}

// The photo the album already holds with the same source hash, among those the caller may see;
// the intent asked the same question, but other uploads of that photo may have landed since.
std::optional<std::string> landedCopy(Context& c, const FileRow& file, const AlbumGrant& grant) {
  // As at the intent, the rule holds for uploads that name their source; bytes sent without one
  // land as they are.
  const auto& source = file.sourceSha256;
  if (!source) return std::nullopt;
  AlbumGate gate(c);
  const std::string onlyOwner = gate.seesEveryPhoto(grant) ? "" : c.me().userId;
  auto row = c.svc.db.query(
      "SELECT id FROM files WHERE album_id = ?1 AND source_sha256 = ?2 AND status = 'ready' AND "
      "deleted_at IS NULL AND id != ?3 AND (?4 = '' OR owner_id = ?4) ORDER BY created_at LIMIT 1",
      grant.albumId, *source, file.id, onlyOwner);
  if (!row.step()) return std::nullopt;
  return row.text(0);
}

// The answer to a confirm that found its photo already there: that photo's record, named as the
// caller may see it, and `duplicateOf` as an intent would have answered.
json landedJson(Context& c, const AlbumGrant& grant, const std::string& copyId) {
  const auto copy = fileById(c.svc.db, copyId);
  AlbumGate gate(c);
  auto record = fileJson(*copy);
  if (gate.hidesName(grant, copy->ownerId)) record["name"] = "";
  record["duplicateOf"] = {{"fileId", copyId}, {"name", record["name"]}};
  return record;
}

ApiError incomplete() {
  return {409, "UPLOAD_INCOMPLETE", "The file's bytes have not arrived yet. Upload them again."};
}

// Enrolment and a scan read their selfie once, at their start; a few are kept for a retry.
constexpr std::int64_t kKeptSelfies = 3;

bool isSelfie(Database& db, const std::string& fileId) {
  auto row = db.query("SELECT purpose FROM files WHERE id = ?1", fileId);
  return row.step() && row.text(0) == "selfie";
}

// The confirmed selfies of the user beyond the newest few, erased in the caller's transaction.
Erased dropOldSelfies(Database& db, const std::string& userId) {
  std::vector<std::string> old;
  {
    auto rows = db.query(
        "SELECT id FROM files WHERE owner_id = ?1 AND status = 'selfie' ORDER BY created_at "
        "DESC, rowid DESC LIMIT -1 OFFSET ?2",
        userId, kKeptSelfies);
    while (rows.step()) old.push_back(rows.text(0));
  }
  return eraseFileRows(db, old);
}

Result confirmSelfie(Context& c, const FileRow& file) {
  Transaction tx(c.svc.db);
  c.svc.db.exec(
      "UPDATE files SET status = 'selfie', upload_expires_at = NULL, created_at = ?1, "
      "updated_at = ?1 WHERE id = ?2",
      nowMs(), file.id);
  const auto erased = dropOldSelfies(c.svc.db, c.me().userId);
  tx.commit();
  removeErasedBytes(c.svc, erased);
  return Reply{fileJson(*fileById(c.svc.db, file.id))};
}

Result confirm(Context& c) {
  const auto id = c.param(1);
  auto file = fileById(c.svc.db, id);
  if (!file || file->ownerId != c.me().userId) return std::unexpected(fileNotFound());
  std::optional<std::string> expected;
  if (c.body.contains("sha256") && !c.body["sha256"].is_null()) {
    expected = sha256Hex(str(c.body, "sha256").value_or(""));
    if (!expected) return std::unexpected(err::validation("sha256 must be 64 hex digits."));
  }
  if (file->ready() || file->status == "selfie") {
    if (expected && file->contentSha256 != expected) {
      return std::unexpected(
          ApiError{400, "CHECKSUM_MISMATCH", "The uploaded bytes do not match their checksum."});
    }
    return Reply{fileJson(*file)};
  }
  if (!file->uploadedAt) return std::unexpected(incomplete());
  const auto blob = storage::blobPath(c.svc.config.dataDir, id);
  std::error_code ec;
  const auto stored = std::filesystem::file_size(blob, ec);
  if (ec || stored != static_cast<std::uintmax_t>(file->sizeBytes)) {
    c.svc.db.exec("UPDATE files SET uploaded_at = NULL WHERE id = ?1", id);
    return std::unexpected(incomplete());
  }
  if (expected && file->contentSha256 != expected) {
    return std::unexpected(
        ApiError{400, "CHECKSUM_MISMATCH", "The uploaded bytes do not match their checksum."});
  }
  // What the thumbnails will be made from, and the size shown in the viewer. Reading a big
  // container's header takes a while, so other requests go on meanwhile; so does the look at
  // whether the bytes are the image their upload declared.
  std::optional<std::string> format;
  std::optional<std::pair<std::uint32_t, std::uint32_t>> size;
  std::optional<ApiError> mismatch;
  outsideLock(c.svc, [&] {
    mismatch = bytesMismatchDeclaredType(blob, file->mimeType);
    if (mismatch) return;
    format = thumbs::detectImageFormat(blob, file->mimeType);
    if (format) {
      size = thumbs::headerSize(blob, *format);
      if (!size) format.reset();  // the decoder cannot open it, so no preview can be made either
    }
  });
  // Meanwhile a retry may have confirmed it, or new bytes, a delete or a new intent replaced it.
  const auto again = fileById(c.svc.db, id);
  if (!again || again->ownerId != c.me().userId) return std::unexpected(fileNotFound());
  if (again->ready()) return Reply{fileJson(*again)};
  if (again->uploadedAt != file->uploadedAt || again->contentSha256 != file->contentSha256 ||
      again->sizeBytes != file->sizeBytes)
    return std::unexpected(incomplete());
  // Bytes that are not the image their upload declared would pass for a photo that no viewer can
  // show; the upload goes whole, so no half-made photo stays behind.
  if (mismatch) {
    dropUpload(c.svc, id);
    return std::unexpected(*mismatch);
  }
  if (isSelfie(c.svc.db, id)) return confirmSelfie(c, *file);
  // The right to add is the one in force now: an intent outlives a removal from the album and a
  // change of who may upload to it.
  std::optional<AlbumGrant> grant;
  if (file->albumId) {
    grant = albumGrant(c.svc, *file->albumId, c.me().userId);
    if (!grant || !canUpload(grant->role, albumSettings(c.svc, *file->albumId))) {
      dropUpload(c.svc, id);
      return std::unexpected(err::forbidden("You can no longer add photos to this album."));
    }
  }
  const auto now = nowMs();
  if (auto full = checkQuota(c.svc.db, c.me().userId, file->sizeBytes, now, id))
    return std::unexpected(*full);
  recordCaptureTime(c.svc.db, id, blob, format);
  Transaction tx(c.svc.db);
  if (grant) {
    if (const auto copy = landedCopy(c, *file, *grant)) {
      const auto erased = eraseFileRows(c.svc.db, {id});
      tx.commit();
      removeErasedBytes(c.svc, erased);
      return Reply{landedJson(c, *grant, *copy)};
    }
  }
  c.svc.db.exec(
      "UPDATE files SET status = 'ready', image_format = ?1, source_sha256 = "
      "COALESCE(source_sha256, content_sha256), upload_expires_at = NULL, created_at = ?2, "
      "updated_at = ?2, folder_id = (SELECT id FROM folders WHERE id = files.folder_id AND "
      "deleted_at IS NULL) WHERE id = ?3",
      format, now, id);
  if (size) {
    c.svc.db.exec("UPDATE files SET width = ?1, height = ?2 WHERE id = ?3",
                  static_cast<std::int64_t>(size->first), static_cast<std::int64_t>(size->second),
                  id);
  }
  recordActivity(c, "file.upload", "file", id);
  if (format) faces::queuePhoto(c.svc.db, id);
  tx.commit();
  if (format && c.svc.faces != nullptr) c.svc.faces->wake();
  // The grid asks for the thumbnail soon after; handing it over only queues it.
  if (format && c.svc.thumbnailsAhead != nullptr) {
    c.svc.thumbnailsAhead->add(
        {blob, *format,
         storage::derivedPath(c.svc.config.dataDir, id,
                              thumbs::variantName(thumbs::Variant::Thumbnail))});
  }
  return Reply{fileJson(*fileById(c.svc.db, id))};
}

}  // namespace

void mountUploadConfirm(Router& r) {
  r.post("/uploads/([^/]+)/confirm", confirm);
}

}  // namespace svc
