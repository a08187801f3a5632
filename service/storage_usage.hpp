// An account's storage figures and its quota: bytes of confirmed files (the trash counts until it
// is emptied) and the bytes that current upload intents hold back, so parallel uploads cannot
// overshoot the quota together.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "api.hpp"

namespace svc {

struct StorageUsage {
  std::int64_t usedBytes = 0;
  std::int64_t quotaBytes = 0;
};

StorageUsage storageUsage(Database& db, const std::string& userId);

// Bytes of uploads not yet confirmed whose intent is current at `nowMs`, except `exceptFileId`.
std::int64_t reservedBytes(Database& db, const std::string& userId, std::int64_t nowMs,
                           const std::string& exceptFileId = {});

// Uploads an account may have started and not finished at once, empty ones included: each holds
// a row until it is confirmed or expires. Far more than a client sends ahead of its transfers.
inline constexpr std::int64_t kMaxPendingUploads = 1000;

// TOO_MANY_PENDING_UPLOADS (429) when `newUploads` more intents would pass kMaxPendingUploads.
std::optional<ApiError> checkPendingRoom(Database& db, const std::string& userId,
                                         std::int64_t newUploads, std::int64_t nowMs);

ApiError storageLimitExceeded();

// STORAGE_LIMIT_EXCEEDED (403) when `extraBytes` more would pass the account's quota.
std::optional<ApiError> checkQuota(Database& db, const std::string& userId, std::int64_t extraBytes,
                                   std::int64_t nowMs, const std::string& exceptFileId = {});

}  // namespace svc
