// Storage figures and the quota check.
#include "storage_usage.hpp"

namespace svc {

StorageUsage storageUsage(Database& db, const std::string& userId) {
  auto row = db.query("SELECT quota_bytes, used_bytes FROM users WHERE id = ?1", userId);
  // An unknown user gets zeros, so checkQuota refuses any positive size. The query puts the quota
  // first but the struct the used bytes, hence the swapped indexes.
  if (!row.step()) return {};
  return {row.integer(1), row.integer(0)};
}

std::int64_t reservedBytes(Database& db, const std::string& userId, std::int64_t nowMs,
                           const std::string& exceptFileId) {
  // Within the live pending uploads only (files_pending), which checkPendingRoom bounds.
  auto row = db.query(
      "SELECT COALESCE(SUM(size_bytes), 0) FROM files WHERE owner_id = ?1 AND status = 'pending' "
      "AND upload_expires_at >= ?2 AND id <> ?3",
      userId, nowMs, exceptFileId);
  // An aggregate without GROUP BY yields one row even when nothing matches; COALESCE turns its
  // NULL sum into 0.
  row.step();
  return row.integer(0);
}

std::optional<ApiError> checkPendingRoom(Database& db, const std::string& userId,
                                         std::int64_t newUploads, std::int64_t nowMs) {
  auto row = db.query(
      "SELECT COUNT(*) FROM files WHERE owner_id = ?1 AND status = 'pending' AND "
      "upload_expires_at >= ?2",
      userId, nowMs);
  row.step();
  // Reaching the limit is allowed: with 998 pending, 2 more pass and 3 are refused.
  if (row.integer(0) + newUploads <= kMaxPendingUploads) return std::nullopt;
  return ApiError{429, "TOO_MANY_PENDING_UPLOADS",
                  "Too many uploads are waiting to be finished. Let them finish and try again."};
}

ApiError storageLimitExceeded() {
  return {403, "STORAGE_LIMIT_EXCEEDED",
          "Your storage is full. Delete some photos or empty the trash to upload more."};
}

// This only checks: room is held once the caller's pending row exists, so no other upload may come
// between the two. If extraBytes is a pending upload's own size, exceptFileId must name it, or it
// counts twice.
std::optional<ApiError> checkQuota(Database& db, const std::string& userId, std::int64_t extraBytes,
                                   std::int64_t nowMs, const std::string& exceptFileId) {
  const auto usage = storageUsage(db, userId);
  const auto held = reservedBytes(db, userId, nowMs, exceptFileId);
  // With a quota of 100, 60 used and 30 held, 10 more fit and 11 do not.
  if (usage.usedBytes + held + extraBytes > usage.quotaBytes) return storageLimitExceeded();
  return std::nullopt;
}

}  // namespace svc
