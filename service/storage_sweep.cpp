// The start-up sweep of the storage folders.
#include "storage_sweep.hpp"

#include <fmt/core.h>

#include <string>

#include "storage_paths.hpp"

namespace svc {
namespace {

namespace fs = std::filesystem;

// Clears leftovers from the storage folders by comparing file names with the rows in the database.
// sweepStorage empties the incoming folder first, then walks blobs and derived images, and counts
// a file only when its removal succeeded.
bool removeLogged(const fs::path& path) {
  std::error_code ec;
  fs::remove(path, ec);
  if (ec) fmt::print(stderr, "[startup] cannot remove {}: {}\n", path.string(), ec.message());
  return !ec;
}

bool hasRow(lumeno::Database& db, const std::string& fileId) {
  return db.query("SELECT 1 FROM files WHERE id = ?1", fileId).step();
}

// Files two levels down (<root>/<xx>/<name>), as blobs/ and derived/ keep them.
template <typename Visit>
void eachStored(const fs::path& root, Visit&& visit) {
  // With an error code, a root that does not exist yet gives an empty loop instead of an
  // exception.
  std::error_code ec;
  for (const auto& shard : fs::directory_iterator(root, ec)) {
    if (!shard.is_directory(ec)) continue;
    for (const auto& entry : fs::directory_iterator(shard.path(), ec)) {
      if (entry.is_regular_file(ec)) visit(entry.path());
    }
  }
}

}  // namespace

SweepCount sweepStorage(lumeno::Database& db, const fs::path& dataDir) {
  SweepCount count;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(storage::incomingDir(dataDir), ec)) {
    if (entry.is_regular_file(ec) && removeLogged(entry.path())) ++count.partial;
  }
  eachStored(dataDir / "blobs", [&](const fs::path& path) {
    const auto id = path.filename().string();
    // Names that are not file ids are left alone, and the check comes first so that they cost no
    // query.
    if (storage::isFileId(id) && !hasRow(db, id) && removeLogged(path)) ++count.orphans;
  });
  eachStored(dataDir / "derived", [&](const fs::path& path) {
    const auto name = path.filename().string();
    // Temporary images go even if their file still has a row, so this test precedes the id check.
    if (path.extension() == ".tmp") {
      if (removeLogged(path)) ++count.partial;
      return;
    }
    // "<id>.thumbnail.jpg" is cut at its first dot, leaving the id.
    const auto id = name.substr(0, name.find('.'));
    if (storage::isFileId(id) && !hasRow(db, id) && removeLogged(path)) ++count.orphans;
  });
  return count;
}

}  // namespace svc
