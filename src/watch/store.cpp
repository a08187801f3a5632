// Opening the sync state: the file, its pragmas and schema, and a broken file moved aside.
//
// WAL with synchronous=NORMAL: a commit is durable against a crash or a kill of the program (the
// WAL is written before the commit returns); only a power cut may lose the last commits, never
// corrupt the file. What such a loss costs is small by design: a file whose "uploaded" mark was
// lost is hashed again and found in the album by the service's duplicate check.
#include "watch/store.hpp"

#include <chrono>
#include <system_error>

#include "watch/store_impl.hpp"

namespace lumeno::watch {
namespace {

constexpr int kSchemaVersion = 1;

// The connection's own settings (WAL, synchronous=NORMAL, foreign keys) come with
// Database::open.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS queue_items (
  account TEXT NOT NULL,
  id TEXT NOT NULL,
  seq INTEGER NOT NULL,
  album_id TEXT NOT NULL,
  state TEXT NOT NULL,
  file_id TEXT,
  message TEXT,
  sha256 TEXT,
  candidate TEXT NOT NULL,
  tier_plan TEXT,
  updated_ms INTEGER NOT NULL,
  PRIMARY KEY (account, id)
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS ledger (
  album_id TEXT NOT NULL,
  path TEXT NOT NULL,
  size INTEGER NOT NULL,
  mtime_ms INTEGER NOT NULL,
  inode INTEGER NOT NULL,
  sha256 TEXT,
  file_id TEXT,
  outcome TEXT NOT NULL,
  recorded_ms INTEGER NOT NULL,
  PRIMARY KEY (album_id, path)
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS watch_rules (
  id INTEGER PRIMARY KEY,
  account TEXT NOT NULL,
  folder TEXT NOT NULL,
  album_id TEXT NOT NULL,
  album_name TEXT NOT NULL,
  tier TEXT NOT NULL,
  created_ms INTEGER NOT NULL,
  UNIQUE (account, folder, album_id)
);
CREATE TABLE IF NOT EXISTS watch_report (
  rule_id INTEGER NOT NULL REFERENCES watch_rules (id) ON DELETE CASCADE,
  rel_path TEXT NOT NULL,
  outcome TEXT NOT NULL,
  reason TEXT NOT NULL DEFAULT '',
  size INTEGER,
  updated_ms INTEGER NOT NULL,
  PRIMARY KEY (rule_id, rel_path)
) WITHOUT ROWID;
)sql";

// Creates the schema; throws SqlError for a file that is not a database of ours.
void prepare(Database& db) {
  db.script(kSchema);
  auto version = db.query("PRAGMA user_version");
  const auto found = version.step() ? version.integer(0) : 0;
  if (found > kSchemaVersion) {
    throw SqlError(SQLITE_ERROR,
                   fmt::format("the file was written by a newer Lumeno (schema {})", found));
  }
  if (found < kSchemaVersion) db.script("PRAGMA user_version = 1");
}

bool is_broken(const SqlError& error) {
  return error.code() == SQLITE_CORRUPT || error.code() == SQLITE_NOTADB;
}

}  // namespace

bool is_final_state(std::string_view state) {
  return state == "done" || state == "skipped";
}

std::int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

SyncStore::SyncStore(std::unique_ptr<Database> db) : db_(std::move(db)) {}

SyncStore::~SyncStore() = default;

Result<std::unique_ptr<SyncStore>> SyncStore::open(const std::filesystem::path& file) {
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  if (ec) {
    return std::unexpected(
        fmt::format("sync state: cannot create {}: {}", file.parent_path().string(), ec.message()));
  }
  std::optional<std::filesystem::path> moved;
  for (int attempt = 0;; ++attempt) {
    try {
      auto opened = Database::open(file);
      if (!opened) throw opened.error();
      auto db = std::make_unique<Database>(std::move(*opened));
      prepare(*db);
      std::unique_ptr<SyncStore> store(new SyncStore(std::move(db)));
      store->moved_aside_ = std::move(moved);
      return store;
    } catch (const SqlError& error) {
      if (attempt > 0 || !is_broken(error)) {
        return std::unexpected(fmt::format("sync state: {}: {}", file.string(), error.what()));
      }
      // Kept for whoever wants to look at it; the program goes on with an empty state.
      const auto aside = file.string() + fmt::format(".broken-{}", now_ms());
      std::filesystem::rename(file, aside, ec);
      if (ec) {
        return std::unexpected(fmt::format("sync state: {} is damaged and cannot be moved: {}",
                                           file.string(), ec.message()));
      }
      for (const char* suffix : {"-wal", "-shm"}) {
        std::filesystem::rename(file.string() + suffix, aside + suffix, ec);
      }
      moved = aside;
    }
  }
}

}  // namespace lumeno::watch
