// Paths of stored files and their removal.
#include "storage_paths.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <array>

namespace svc::storage {

namespace fs = std::filesystem;

// Maps file ids to paths under the data folder and deletes what is stored for an id. The path
// builders only compute names, without touching the disk or checking the id; removeStoredFile does
// check it before deleting.
bool isFileId(std::string_view id) {
  return id.size() == 32 && std::all_of(id.begin(), id.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

// The first two characters choose the subfolder, which spreads hex ids over at most 256 folders.
fs::path blobPath(const fs::path& dataDir, const std::string& fileId) {
  return dataDir / "blobs" / fileId.substr(0, 2) / fileId;
}

fs::path derivedPath(const fs::path& dataDir, const std::string& fileId, std::string_view variant) {
  return dataDir / "derived" / fileId.substr(0, 2) / fmt::format("{}.{}.jpg", fileId, variant);
}

fs::path incomingDir(const fs::path& dataDir) {
  return dataDir / "incoming";
}

void removeStoredFile(const fs::path& dataDir, const std::string& fileId) {
  if (!isFileId(fileId)) return;
  const std::array paths = {blobPath(dataDir, fileId), derivedPath(dataDir, fileId, "thumbnail"),
                            derivedPath(dataDir, fileId, "preview")};
  for (const auto& path : paths) {
    // A fresh error code per path lets the remaining removals go on after one fails.
    std::error_code ec;
    fs::remove(path, ec);
    if (ec) fmt::print(stderr, "[storage] cannot remove {}: {}\n", path.string(), ec.message());
  }
}

}  // namespace svc::storage
