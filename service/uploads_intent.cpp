// Upload intents: POST /uploads/intent (one file), /uploads/intent-batch (up to 100) and
// /uploads/{fileId}/intent (a fresh URL for an upload not yet confirmed). An intent reserves the
// file's bytes against the quota until it expires, and names the signed PUT URL and the headers
// to send. A photo whose source hash the album already holds gets `duplicateOf` and no upload (the
// existing file's name empty when the album hides someone else's names from the caller).
#include <fmt/core.h>

#include <algorithm>
#include <map>

#include "access.hpp"
#include "crypto.hpp"
#include "file_removal.hpp"
#include "files_routes.hpp"
#include "storage_urls.hpp"
#include "storage_usage.hpp"
#include "upload_input.hpp"

namespace svc {
namespace {

constexpr std::size_t kMaxBatch = 100;

json intentJson(const Service& svc, const std::string& fileId, const std::string& mimeType,
                std::int64_t expiresAtMs) {
  return {{"fileId", fileId},
          {"uploadUrl", signedStorageUrl(svc, "PUT", uploadPath(fileId), expiresAtMs / 1000)},
          {"headers", {{"Content-Type", mimeType}}},
          {"duplicateOf", nullptr},
          {"expiresAt", isoTime(expiresAtMs)}};
}

json duplicateJson(const std::string& fileId, const std::string& name) {
  return {{"fileId", fileId},
          {"uploadUrl", ""},
          {"headers", json::object()},
          {"duplicateOf", {{"fileId", fileId}, {"name", name}}},
          {"expiresAt", nullptr}};
}

// An input that passed its checks: either new bytes to upload or a photo the album already has.
struct Checked {
  IntentInput input;
  std::optional<std::pair<std::string, std::string>> duplicate;  // existing id and name
};

// The albums a request uploads to, each checked once: a batch's items share one PIN check (one
// attempt, one argon2 run), not one per item.
using UploadAlbums = std::map<std::string, std::expected<AlbumGrant, ApiError>>;

std::expected<Checked, ApiError> check(Context& c, const json& item, UploadAlbums& albums) {
  auto input = parseIntentInput(item);
  if (!input) return std::unexpected(input.error());
  std::optional<AlbumGrant> grant;
  if (input->albumId) {
    auto known = albums.find(*input->albumId);
    if (known == albums.end())
      known = albums.emplace(*input->albumId, albumForUpload(c, *input->albumId)).first;
    if (!known->second) return std::unexpected(known->second.error());
    grant = *known->second;
  }
  if (input->folderId) {
    if (auto refused = ownFolder(c, *input->folderId, true)) return std::unexpected(*refused);
  }
  Checked checked{std::move(*input), std::nullopt};
  if (grant && checked.input.sourceSha256) {
    AlbumGate gate(c);
    // Members who see only their own photos learn nothing of the others', not even an id.
    const std::string onlyOwner = gate.seesEveryPhoto(*grant) ? "" : c.me().userId;
    auto row = c.svc.db.query(
        "SELECT id, name, owner_id FROM files WHERE album_id = ?1 AND source_sha256 = ?2 AND "
        "status = 'ready' AND deleted_at IS NULL AND (?3 = '' OR owner_id = ?3) ORDER BY "
        "created_at LIMIT 1",
        grant->albumId, *checked.input.sourceSha256, onlyOwner);
    if (row.step()) {
      const bool hidden = gate.hidesName(*grant, row.text(2));
      checked.duplicate = std::pair{row.text(0), hidden ? std::string() : row.text(1)};
    }
  }
  return checked;
}

json createPending(Context& c, const IntentInput& in, std::int64_t now) {
  const auto id = crypto::randomId();
  const auto expires = now + kUploadUrlSeconds * 1000;
  c.svc.db.exec(
      "INSERT INTO files (id, owner_id, album_id, folder_id, name, mime_type, size_bytes, "
      "source_sha256, resolution_code, status, upload_expires_at, created_at, updated_at, purpose, "
      "file_modified_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, 'pending', ?10, ?11, ?11, "
      "?12, ?13)",
      id, c.me().userId, in.albumId, in.folderId, in.filename, in.mimeType, in.sizeBytes,
      in.sourceSha256, in.resolutionCode, expires, now, in.selfie ? "selfie" : "library",
      in.fileModifiedAt);
  return intentJson(c.svc, id, in.mimeType, expires);
}

Result single(Context& c) {
  const auto now = nowMs();
  purgeExpired(c.svc, c.me().userId, now);
  UploadAlbums albums;
  auto checked = check(c, c.body, albums);
  if (!checked) return std::unexpected(checked.error());
  if (checked->duplicate) {
    return Reply{duplicateJson(checked->duplicate->first, checked->duplicate->second)};
  }
  Transaction tx(c.svc.db);
  if (auto refused = checkPendingRoom(c.svc.db, c.me().userId, 1, now))
    return std::unexpected(*refused);
  // Selfies are not charged to the storage quota: a full library must not stop an enrolment.
  if (auto full = checked->input.selfie
                      ? std::nullopt
                      : checkQuota(c.svc.db, c.me().userId, checked->input.sizeBytes, now))
    return std::unexpected(*full);
  auto intent = createPending(c, checked->input, now);
  tx.commit();
  return Reply{std::move(intent), std::nullopt, 201};
}

// Inputs that fail their checks are rejected one by one; the quota is all or nothing, so a run
// that stops for space leaves no reservations behind for files it will send again later.
Result batch(Context& c) {
  const auto it = c.body.find("items");
  if (it == c.body.end() || !it->is_array() || it->empty() || it->size() > kMaxBatch) {
    return std::unexpected(
        err::validation(fmt::format("items must be a list of 1 to {} uploads.", kMaxBatch)));
  }
  const auto now = nowMs();
  purgeExpired(c.svc, c.me().userId, now);
  std::vector<std::optional<Checked>> checked;
  UploadAlbums albums;
  auto rejected = json::array();
  std::int64_t newBytes = 0;
  for (std::size_t i = 0; i < it->size(); ++i) {
    auto one = check(c, (*it)[i], albums);
    if (!one) {
      rejected.push_back(
          {{"index", i}, {"reason", one.error().message}, {"code", one.error().code}});
      checked.emplace_back();
      continue;
    }
    if (!one->duplicate) newBytes += one->input.sizeBytes;
    checked.emplace_back(std::move(*one));
  }
  Transaction tx(c.svc.db);
  const auto newUploads = std::count_if(checked.begin(), checked.end(),
                                        [](const auto& one) { return one && !one->duplicate; });
  if (auto refused = checkPendingRoom(c.svc.db, c.me().userId, newUploads, now))
    return std::unexpected(*refused);
  if (newBytes > 0) {
    if (auto full = checkQuota(c.svc.db, c.me().userId, newBytes, now))
      return std::unexpected(*full);
  }
  auto accepted = json::array();
  for (const auto& one : checked) {
    if (!one) continue;
    accepted.push_back(one->duplicate ? duplicateJson(one->duplicate->first, one->duplicate->second)
                                      : createPending(c, one->input, now));
  }
  tx.commit();
  return Reply{{{"accepted", accepted}, {"rejected", rejected}}};
}

Result refresh(Context& c) {
  const auto id = c.param(1);
  auto file = fileById(c.svc.db, id);
  if (!file || file->ownerId != c.me().userId) return std::unexpected(fileNotFound());
  if (file->ready()) {
    return std::unexpected(
        ApiError{409, "UPLOAD_ALREADY_CONFIRMED", "This upload is already complete."});
  }
  if (file->albumId) {
    if (auto grant = albumForUpload(c, *file->albumId); !grant)
      return std::unexpected(grant.error());
  }
  const auto now = nowMs();
  Transaction tx(c.svc.db);
  if (auto full = checkQuota(c.svc.db, c.me().userId, file->sizeBytes, now, id))
    return std::unexpected(*full);
  const auto expires = now + kUploadUrlSeconds * 1000;
  c.svc.db.exec("UPDATE files SET upload_expires_at = ?1, updated_at = ?2 WHERE id = ?3", expires,
                now, id);
  tx.commit();
  return Reply{intentJson(c.svc, id, file->mimeType, expires)};
}

}  // namespace

void mountUploadIntents(Router& r) {
  r.post("/uploads/intent", single);
  r.post("/uploads/intent-batch", batch);
  r.post("/uploads/([^/]+)/intent", refresh);
}

}  // namespace svc
