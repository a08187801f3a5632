// The SQLite owners every database of ours goes through (the program's sync state, the reference
// service): the connection and its statements, typed binding and reading, and a transaction that
// rolls back unless committed. Every failing call throws SqlError, a std::runtime_error that
// carries the library's result code; callers turn it into an error value at their boundary.
// Opening alone answers with a value, since a caller first asks whether it has a database at all.
#pragma once

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace lumeno {

class SqlError : public std::runtime_error {
 public:
  SqlError(int code, const std::string& text) : std::runtime_error(text), code_(code) {}
  // The primary result code (SQLITE_CORRUPT, SQLITE_CONSTRAINT, …), also of an extended one.
  int code() const { return code_ & 0xFF; }

 private:
  int code_;
};

class Database;

class Statement {
 public:
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  Statement(Statement&& other) noexcept
      : db_(other.db_), stmt_(std::exchange(other.stmt_, nullptr)) {}
  Statement& operator=(Statement&&) = delete;
  ~Statement();

  // Parameters count from 1 (?1, ?2, …).
  Statement& bind(int index, std::string_view value);
  Statement& bind(int index, const std::string& value) {
    return bind(index, std::string_view(value));
  }
  Statement& bind(int index, const char* value) { return bind(index, std::string_view(value)); }
  Statement& bind(int index, std::int64_t value);
  Statement& bind(int index, int value) { return bind(index, static_cast<std::int64_t>(value)); }
  Statement& bind(int index, bool value) { return bind(index, std::int64_t{value ? 1 : 0}); }
  Statement& bind(int index, std::nullptr_t);
  // NULL when empty.
  Statement& bind(int index, const std::optional<std::string>& value);
  Statement& bind(int index, const std::optional<std::int64_t>& value);

  // True while a row is available.
  bool step();
  void run() {
    while (step()) {
    }
  }
  // Ready to run again, with every parameter NULL until bound anew.
  void reset();

  // Columns count from 0. NULL reads as "" and 0.
  std::string text(int column) const;
  std::optional<std::string> optional_text(int column) const;
  std::int64_t integer(int column) const;
  bool is_null(int column) const;

 private:
  friend class Database;
  Statement(sqlite3* db, std::string_view sql);

  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

class Database {
 public:
  // Opens (creating) the file and sets the connection up the way every database of ours is used:
  // WAL with synchronous=NORMAL, foreign keys enforced, and up to 5 s of waiting for another
  // connection's lock. A file that is not a database fails here (SQLITE_NOTADB).
  [[nodiscard]] static std::expected<Database, SqlError> open(const std::filesystem::path& file);
  // Another connection to a database `open` set up, that only reads (query_only) and is used by
  // one thread at a time: in WAL mode such readers run side by side with each other and with the
  // writer, each seeing what was committed when its statement began.
  [[nodiscard]] static std::expected<Database, SqlError> open_reader(
      const std::filesystem::path& file);
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;
  Database(Database&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  Database& operator=(Database&&) = delete;
  ~Database();

  // Binds the arguments to ?1, ?2, … in order.
  template <typename... Args>
  Statement query(std::string_view sql, const Args&... args) {
    Statement statement(handle_, sql);
    int index = 0;
    (statement.bind(++index, args), ...);
    return statement;
  }
  template <typename... Args>
  void exec(std::string_view sql, const Args&... args) {
    query(sql, args...).run();
  }
  // Any number of statements without parameters (a schema, a migration, BEGIN).
  void script(const std::string& sql);

  // Rows changed by the last INSERT, UPDATE or DELETE.
  std::int64_t changes() const { return sqlite3_changes64(handle_); }
  std::int64_t last_insert_rowid() const { return sqlite3_last_insert_rowid(handle_); }
  // No transaction is open and no statement is part way through its rows.
  bool idle() const;
  // Opened for reading only: SQLite does so without a word when it may not write the file.
  bool read_only() const { return sqlite3_db_readonly(handle_, "main") == 1; }
  // A transaction is open (BEGIN without its COMMIT or ROLLBACK yet).
  bool in_transaction() const { return sqlite3_get_autocommit(handle_) == 0; }

 private:
  explicit Database(sqlite3* handle) : handle_(handle) {}
  sqlite3* handle_;
};

// BEGIN IMMEDIATE now; ROLLBACK when it goes without commit().
class Transaction {
 public:
  explicit Transaction(Database& db);
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  ~Transaction();
  void commit();

 private:
  Database& db_;
  bool done_ = false;
};

}  // namespace lumeno
