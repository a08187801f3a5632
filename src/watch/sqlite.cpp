// SQLite calls and their failures: every non-OK answer becomes an SqlError carrying the
// library's own message.
#include "watch/sqlite.hpp"

namespace lumeno::watch {
namespace {

// Reads the connection's last error, so it must run before any other call on that connection. The
// extended code is preferred; SqlError::code() later reduces it to the primary one, for example
// 266 to 10.
[[noreturn]] void fail(sqlite3* db, int code) {
  throw SqlError(sqlite3_extended_errcode(db) != 0 ? sqlite3_extended_errcode(db) : code,
                 db ? sqlite3_errmsg(db) : sqlite3_errstr(code));
}

}  // namespace

Statement::Statement(sqlite3* db, std::string_view sql) : db_(db) {
  // The length is passed, so the view needs no terminating zero. Only the first statement in the
  // text is compiled; several at once need Database::script.
  const int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr);
  if (rc != SQLITE_OK) fail(db, rc);
}

Statement::~Statement() {
  // Finalizing a null pointer does nothing, which makes destroying a moved-from statement
  // harmless.
  sqlite3_finalize(stmt_);
}

Statement& Statement::bind(int index, std::string_view value) {
  const int rc =
      sqlite3_bind_text64(stmt_, index, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  if (rc != SQLITE_OK) fail(db_, rc);
  return *this;
}

Statement& Statement::bind(int index, std::int64_t value) {
  const int rc = sqlite3_bind_int64(stmt_, index, value);
  if (rc != SQLITE_OK) fail(db_, rc);
  return *this;
}

Statement& Statement::bind(int index, std::nullptr_t) {
  const int rc = sqlite3_bind_null(stmt_, index);
  if (rc != SQLITE_OK) fail(db_, rc);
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
  fail(db_, rc);
}

void Statement::reset() {
  // The result repeats the error of the last step, which step() has already thrown.
  sqlite3_reset(stmt_);
  // A reset alone keeps the old bindings. Clearing them makes a parameter left unbound NULL, not
  // the previous row's value.
  sqlite3_clear_bindings(stmt_);
}

std::string Statement::text(int column) const {
  // The text must be fetched before its length, since fetching may convert the value and change
  // the byte count. NULL comes back as an empty string; optional_text tells the two apart.
  const auto* bytes = sqlite3_column_text(stmt_, column);
  if (!bytes) return {};
  return {reinterpret_cast<const char*>(bytes),
          static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column))};
}

std::optional<std::string> Statement::optional_text(int column) const {
  if (is_null(column)) return std::nullopt;
  return text(column);
}

std::int64_t Statement::integer(int column) const {
  return sqlite3_column_int64(stmt_, column);
}

bool Statement::is_null(int column) const {
  return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

Database Database::open(const std::filesystem::path& file) {
  sqlite3* handle = nullptr;
  const int rc =
      sqlite3_open_v2(file.c_str(), &handle,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
  // Takes ownership before the result is checked, because SQLite usually hands out a handle even
  // when opening fails, and that handle must be closed too.
  Database db(handle);
  if (rc != SQLITE_OK) fail(handle, rc);
  // A lock held by another connection is waited for up to five seconds before a call fails as
  // busy.
  sqlite3_busy_timeout(handle, 5000);
  return db;
}

Database::~Database() {
  // With close_v2, a connection that still has statements open is released once the last of them
  // is finalized.
  if (handle_) sqlite3_close_v2(handle_);
}

void Database::script(const char* sql) {
  char* message = nullptr;
  const int rc = sqlite3_exec(handle_, sql, nullptr, nullptr, &message);
  if (rc != SQLITE_OK) {
    // The message belongs to SQLite's allocator, so it is copied before being freed.
    std::string text = message ? message : sqlite3_errstr(rc);
    sqlite3_free(message);
    throw SqlError(sqlite3_extended_errcode(handle_), text);
  }
}

Transaction::Transaction(Database& db) : db_(db) {
  // Takes the write lock at the start, so contention with another writer shows up here and not
  // halfway through the work.
  db_.script("BEGIN IMMEDIATE");
}

Transaction::~Transaction() {
  if (done_) return;
  // Nothing may escape a destructor: during unwinding from another error, a second exception would
  // end the program.
  try {
    db_.script("ROLLBACK");
  } catch (const SqlError&) {
    // A failed statement may already have ended the transaction.
  }
}

void Transaction::commit() {
  db_.script("COMMIT");
  // Reached only if COMMIT succeeded. If it throws, the destructor still tries to roll back.
  done_ = true;
}

}  // namespace lumeno::watch
