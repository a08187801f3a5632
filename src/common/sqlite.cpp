// SQLite calls and their failures: every non-OK answer becomes an SqlError carrying the
// library's extended result code and its own message.
#include "common/sqlite.hpp"

namespace lumeno {
namespace {

// The extended code wins, since it says which kind of failure it was: a broken UNIQUE constraint
// gives 2067, which SqlError::code() masks to 19, SQLITE_CONSTRAINT. rc stands in when there is no
// handle or the handle has recorded nothing. Call this before anything else uses the connection,
// because the next call may replace its code and message.
SqlError error_of(sqlite3* db, int rc) {
  const int extended = db != nullptr ? sqlite3_extended_errcode(db) : 0;
  return SqlError(extended != 0 ? extended : rc,
                  db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
}

void check(sqlite3* db, int rc) {
  if (rc != SQLITE_OK) throw error_of(db, rc);
}

}  // namespace

Statement::Statement(sqlite3* db, std::string_view sql) : db_(db) {
  // The byte count is passed, so the view needs no terminating NUL. Only the first statement in
  // the text is compiled; text with several belongs in Database::script().
  check(db, sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr));
}

Statement::~Statement() {
  // A moved-from statement holds null here, which finalize ignores.
  sqlite3_finalize(stmt_);
}

Statement& Statement::bind(int index, std::string_view value) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's string may go before step()
  // runs.
  check(db_, sqlite3_bind_text64(stmt_, index, value.data(), value.size(), SQLITE_TRANSIENT,
                                 SQLITE_UTF8));
  return *this;
}

Statement& Statement::bind(int index, std::int64_t value) {
  check(db_, sqlite3_bind_int64(stmt_, index, value));
  return *this;
}

Statement& Statement::bind(int index, std::nullptr_t) {
  check(db_, sqlite3_bind_null(stmt_, index));
  return *this;
}

Statement& Statement::bind(int index, const std::optional<std::string>& value) {
  return value ? bind(index, std::string_view(*value)) : bind(index, nullptr);
}

Statement& Statement::bind(int index, const std::optional<std::int64_t>& value) {
  return value ? bind(index, *value) : bind(index, nullptr);
}

bool Statement::step() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  throw error_of(db_, rc);
}

void Statement::reset() {
  // The last step's failure, if any, was thrown already; this one would only repeat it.
  sqlite3_reset(stmt_);
  // sqlite3_reset keeps the bound values, so they are cleared separately.
  sqlite3_clear_bindings(stmt_);
}

std::string Statement::text(int column) const {
  const auto* bytes = sqlite3_column_text(stmt_, column);
  if (bytes == nullptr) return {};
  // The length is asked for after the text, since reading the text may convert the value and
  // change its size. Passing it keeps any NUL inside the value.
  return {reinterpret_cast<const char*>(bytes),
          static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column))};
}

std::optional<std::string> Statement::optional_text(int column) const {
  // The type is checked before text() reads the column, because a conversion there would leave the
  // type undefined.
  if (is_null(column)) return std::nullopt;
  return text(column);
}

std::int64_t Statement::integer(int column) const {
  return sqlite3_column_int64(stmt_, column);
}

bool Statement::is_null(int column) const {
  return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

std::expected<Database, SqlError> Database::open(const std::filesystem::path& file) {
  sqlite3* handle = nullptr;
  const int rc =
      sqlite3_open_v2(file.c_str(), &handle,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
  // Owned from here: a failed open still hands back a handle to close.
  Database db(handle);
  if (rc != SQLITE_OK) return std::unexpected(error_of(handle, rc));
  sqlite3_busy_timeout(handle, 5000);
  try {
    db.script("PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL; PRAGMA foreign_keys = ON;");
  } catch (const SqlError& error) {
    return std::unexpected(error);
  }
  return db;
}

std::expected<Database, SqlError> Database::open_reader(const std::filesystem::path& file) {
  sqlite3* handle = nullptr;
  // Without SQLITE_OPEN_CREATE a missing file is an error, not a new empty database.
  const int rc =
      sqlite3_open_v2(file.c_str(), &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  Database db(handle);
  if (rc != SQLITE_OK) return std::unexpected(error_of(handle, rc));
  sqlite3_busy_timeout(handle, 5000);
  try {
    db.script("PRAGMA query_only = ON;");
  } catch (const SqlError& error) {
    return std::unexpected(error);
  }
  return db;
}

Database::~Database() {
  // The _v2 close waits for statements still alive instead of failing.
  sqlite3_close_v2(handle_);
}

void Database::script(const std::string& sql) {
  char* message = nullptr;
  const int rc = sqlite3_exec(handle_, sql.c_str(), nullptr, nullptr, &message);
  if (rc != SQLITE_OK) {
    // Copied first, because the message belongs to SQLite and is freed on the next line.
    const std::string text = message != nullptr ? message : sqlite3_errstr(rc);
    sqlite3_free(message);
    const int extended = sqlite3_extended_errcode(handle_);
    throw SqlError(extended != 0 ? extended : rc, text);
  }
}

bool Database::idle() const {
  if (sqlite3_get_autocommit(handle_) == 0) return false;
  for (sqlite3_stmt* stmt = sqlite3_next_stmt(handle_, nullptr); stmt != nullptr;
       stmt = sqlite3_next_stmt(handle_, stmt)) {
    // Busy means stepped at least once, but neither run to its end nor reset.
    if (sqlite3_stmt_busy(stmt) != 0) return false;
  }
  return true;
}

Transaction::Transaction(Database& db) : db_(db) {
  // IMMEDIATE takes the write lock now, so a lock conflict shows here and not at the first write.
  // If this throws, the destructor never runs and nothing is rolled back.
  db_.script("BEGIN IMMEDIATE");
}

Transaction::~Transaction() {
  if (done_) return;
  try {
    db_.script("ROLLBACK");
  } catch (const SqlError&) {
    // A failed statement may already have ended the transaction; otherwise SQLite rolls back when
    // the connection closes.
  }
}

void Transaction::commit() {
  db_.script("COMMIT");
  // Set only after COMMIT succeeds; if it throws, the destructor still tries ROLLBACK.
  done_ = true;
}

}  // namespace lumeno
