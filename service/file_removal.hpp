// Erasing files for good: their rows, the covers that name them, and then their bytes. Rows go
// inside the caller's transaction; bytes go only after it committed, so a failed request never
// leaves a row whose bytes are gone.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "api.hpp"

namespace svc {

// How long the trash keeps what was deleted.
inline constexpr std::int64_t kTrashKeepMs = 30LL * 24 * 3600 * 1000;
// How long an upload whose intent expired keeps its row, so a late refresh still finds it.
inline constexpr std::int64_t kStaleUploadGraceMs = 3600LL * 1000;

struct Erased {
  std::vector<std::string> fileIds;
  std::int64_t bytes = 0;  // of confirmed files
};

// Deletes the rows of `fileIds` and clears album and event covers that name them.
Erased eraseFileRows(Database& db, const std::vector<std::string>& fileIds);

// The bytes and derived images of erased files; call after the transaction committed, holding
// svc.lock. Thousands of unlinks take a while, so they run with the lock released: nothing names
// these files any more.
void removeErasedBytes(Service& svc, const Erased& erased);

// The ids of every file in `folderId` and the folders below it.
std::vector<std::string> filesUnderFolder(Database& db, const std::string& folderId);

// Erases the user's uploads that were never confirmed and whose intent expired more than the
// grace ago, and what has been in the trash longer than it keeps things. Runs its own
// transaction.
void purgeExpired(Service& svc, const std::string& userId, std::int64_t nowMs);

}  // namespace svc
