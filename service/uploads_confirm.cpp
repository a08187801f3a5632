// POST /uploads/{fileId}/confirm: the bytes are in place, so the file becomes visible. The stored
// size must be the declared one and, when the body names a `sha256`, the bytes must hash to it.
// Confirming twice answers the same record (a client retries when an answer is lost). A file whose
// folder went to the trash meanwhile lands at the top level. A photo the service can read has its
// grid thumbnail made ahead (thumbnail_queue.hpp).
#include "access.hpp"
#include "activity.hpp"
#include "capture_time.hpp"
#include "files_routes.hpp"
#include "storage_paths.hpp"
#include "storage_usage.hpp"
#include "thumbnail_queue.hpp"
#include "thumbnails.hpp"
#include "upload_input.hpp"

namespace svc {
namespace {

ApiError incomplete() {
  return {409, "UPLOAD_INCOMPLETE", "The file's bytes have not arrived yet. Upload them again."};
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
  if (file->ready()) {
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
  const auto now = nowMs();
  if (auto full = checkQuota(c.svc.db, c.me().userId, file->sizeBytes, now, id))
    return std::unexpected(*full);

  // What the thumbnails will be made from, and the size shown in the viewer.
  auto format = thumbs::detectImageFormat(blob, file->mimeType);
  std::optional<std::pair<std::uint32_t, std::uint32_t>> size;
  if (format) {
    size = thumbs::headerSize(blob, *format);
    if (!size) format.reset();  // the decoder cannot open it, so no preview can be made either
  }
  recordCaptureTime(c.svc.db, id, blob, format);
  Transaction tx(c.svc.db);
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
  tx.commit();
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
