// SQLite connection, statements and transactions.
#include "db.hpp"

#include <fmt/core.h>

#include <stdexcept>

namespace svc {

// Wraps SQLite so that handles are released by destructors and failures surface as exceptions, or
// as an error value from Db::open. Db::query prepares a Stmt and binds its arguments, and the
// caller steps through the rows and reads columns; Db::exec does the same and runs it to the end.
// Transaction groups such calls on the one connection. Statements must be gone before their Db,
// because sqlite3_close refuses to close while any remain.
Stmt::Stmt(sqlite3* db, std::string_view sql) : db_(db) {
  if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr) !=
      SQLITE_OK) {
    throw std::runtime_error(fmt::format("sqlite prepare: {}", sqlite3_errmsg(db)));
  }
}

Stmt::Stmt(Stmt&& other) noexcept : db_(other.db_), stmt_(other.stmt_) {
  // The moved-from statement must not finalize the handle a second time; finalizing null does
  // nothing.
  other.stmt_ = nullptr;
}

Stmt::~Stmt() {
  sqlite3_finalize(stmt_);
}

static void check(sqlite3* db, int rc) {
  if (rc != SQLITE_OK) throw std::runtime_error(fmt::format("sqlite bind: {}", sqlite3_errmsg(db)));
}

Stmt& Stmt::bind(int index, std::string_view value) {
  // SQLITE_TRANSIENT makes SQLite copy the text, so a temporary passed to Db::query may die before
  // the first step. Parameters count from 1, columns from 0.
  check(db_, sqlite3_bind_text(stmt_, index, value.data(), static_cast<int>(value.size()),
                               SQLITE_TRANSIENT));
  return *this;
}
Stmt& Stmt::bind(int index, std::int64_t value) {
  check(db_, sqlite3_bind_int64(stmt_, index, value));
  return *this;
}
Stmt& Stmt::bind(int index, std::nullptr_t) {
  check(db_, sqlite3_bind_null(stmt_, index));
  return *this;
}
Stmt& Stmt::bind(int index, const std::optional<std::string>& value) {
  return value ? bind(index, std::string_view(*value)) : bind(index, nullptr);
}

bool Stmt::step() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  throw std::runtime_error(fmt::format("sqlite step: {}", sqlite3_errmsg(db_)));
}

// NULL reads as an empty string here; use optText where the two must differ. The byte count is
// asked for after the text, since fetching the text may convert the value.
std::string Stmt::text(int col) const {
  const auto* p = sqlite3_column_text(stmt_, col);
  if (p == nullptr) return {};
  return {reinterpret_cast<const char*>(p),
          static_cast<std::size_t>(sqlite3_column_bytes(stmt_, col))};
}
std::optional<std::string> Stmt::optText(int col) const {
  if (isNull(col)) return std::nullopt;
  return text(col);
}
// NULL reads as 0, so check isNull first where that matters.
std::int64_t Stmt::integer(int col) const {
  return sqlite3_column_int64(stmt_, col);
}
bool Stmt::isNull(int col) const {
  return sqlite3_column_type(stmt_, col) == SQLITE_NULL;
}

std::expected<Db, std::string> Db::open(const std::filesystem::path& file) {
  sqlite3* handle = nullptr;
  const int rc =
      sqlite3_open_v2(file.c_str(), &handle,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    // A failed open can still hand back a handle, which holds the message and must be closed. The
    // message is copied before that.
    std::string message = handle != nullptr ? sqlite3_errmsg(handle) : sqlite3_errstr(rc);
    sqlite3_close(handle);
    return std::unexpected(fmt::format("cannot open {}: {}", file.string(), message));
  }
  Db db(handle);
  try {
    // foreign_keys and busy_timeout belong to the connection, not the file, so they are set at
    // each open. A locked database is waited for up to 5 seconds.
    db.execScript(
        "PRAGMA journal_mode=WAL; PRAGMA foreign_keys=ON; PRAGMA synchronous=NORMAL; PRAGMA "
        "busy_timeout=5000;");
  } catch (const std::exception& e) {
    return std::unexpected(fmt::format("cannot configure {}: {}", file.string(), e.what()));
  }
  return db;
}

Db::~Db() {
  sqlite3_close(handle_);
}

bool Db::idle() const {
  // Autocommit is off exactly while a transaction is open.
  if (sqlite3_get_autocommit(handle_) == 0) return false;
  for (sqlite3_stmt* stmt = sqlite3_next_stmt(handle_, nullptr); stmt != nullptr;
       stmt = sqlite3_next_stmt(handle_, stmt)) {
    if (sqlite3_stmt_busy(stmt) != 0) return false;
  }
  return true;
}

void Db::execScript(const std::string& sql) {
  char* message = nullptr;
  if (sqlite3_exec(handle_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    // Copied first, because SQLite allocated the message and it has to be freed before the throw.
    std::string text = message != nullptr ? message : "unknown error";
    sqlite3_free(message);
    throw std::runtime_error(fmt::format("sqlite exec: {}", text));
  }
}

Transaction::Transaction(Db& db) : db_(db) {
  // Takes the write lock at once, so a conflict shows here and not halfway through the writes.
  // SQLite does not nest BEGIN, so a second Transaction inside an open one throws.
  db_.execScript("BEGIN IMMEDIATE");
}
Transaction::~Transaction() {
  if (!done_) {
    try {
      db_.execScript("ROLLBACK");
    } catch (...) {
      // A failed rollback leaves SQLite to roll back when the connection closes; nothing better to
      // do here.
    }
  }
}
void Transaction::commit() {
  db_.execScript("COMMIT");
  // Set only after COMMIT succeeds; if it throws, the destructor still rolls back.
  done_ = true;
}

}  // namespace svc
