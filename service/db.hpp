// SQLite access: RAII owners of the connection and of statements, typed binding, transactions.
// Every statement is parameterised; SQL text never carries values.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace svc {

class Stmt {
 public:
  Stmt(sqlite3* db, std::string_view sql);
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;
  Stmt(Stmt&& other) noexcept;
  Stmt& operator=(Stmt&&) = delete;
  ~Stmt();

  Stmt& bind(int index, std::string_view value);
  Stmt& bind(int index, const char* value) { return bind(index, std::string_view(value)); }
  Stmt& bind(int index, const std::string& value) { return bind(index, std::string_view(value)); }
  Stmt& bind(int index, std::int64_t value);
  Stmt& bind(int index, int value) { return bind(index, static_cast<std::int64_t>(value)); }
  Stmt& bind(int index, bool value) {
    return bind(index, static_cast<std::int64_t>(value ? 1 : 0));
  }
  Stmt& bind(int index, std::nullptr_t);
  Stmt& bind(int index, const std::optional<std::string>& value);

  // True while a row is available; throws on failure (the caller's request becomes INTERNAL_ERROR).
  bool step();
  void run() {
    while (step()) {
    }
  }

  std::string text(int col) const;
  std::optional<std::string> optText(int col) const;
  std::int64_t integer(int col) const;
  bool isNull(int col) const;

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

class Db {
 public:
  [[nodiscard]] static std::expected<Db, std::string> open(const std::filesystem::path& file);
  Db(const Db&) = delete;
  Db& operator=(const Db&) = delete;
  Db(Db&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }
  Db& operator=(Db&&) = delete;
  ~Db();

  // Binds the arguments to ?1, ?2, ... in order.
  template <typename... Args>
  Stmt query(std::string_view sql, const Args&... args) {
    Stmt stmt(handle_, sql);
    int index = 0;
    (stmt.bind(++index, args), ...);
    return stmt;
  }
  template <typename... Args>
  void exec(std::string_view sql, const Args&... args) {
    query(sql, args...).run();
  }
  void execScript(const std::string& sql);
  std::int64_t changes() const { return sqlite3_changes(handle_); }
  // No transaction is open and no statement is part way through its rows.
  bool idle() const;
  sqlite3* handle() const { return handle_; }

 private:
  explicit Db(sqlite3* handle) : handle_(handle) {}
  sqlite3* handle_;
};

// BEGIN IMMEDIATE on construction; rolled back on destruction unless committed.
class Transaction {
 public:
  explicit Transaction(Db& db);
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  ~Transaction();
  void commit();

 private:
  Db& db_;
  bool done_ = false;
};

// Applies the numbered migrations that the schema_migrations table does not list yet.
[[nodiscard]] std::expected<int, std::string> migrate(Db& db);

}  // namespace svc
