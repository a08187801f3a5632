// The schema as numbered migrations. Append new steps; never edit one that has shipped.
#include <fmt/core.h>

#include <array>
#include <chrono>

#include "db.hpp"

namespace svc {
namespace {

constexpr std::array kMigrations = {
    // 1: accounts, sessions and their tokens, one-time codes and mailed links.
    R"sql(
CREATE TABLE users (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  email TEXT NOT NULL UNIQUE COLLATE NOCASE,
  email_verified INTEGER NOT NULL DEFAULT 0,
  phone TEXT,
  phone_verified INTEGER NOT NULL DEFAULT 0,
  phone_verified_channel TEXT,
  password_hash TEXT,
  role TEXT NOT NULL DEFAULT 'user',
  account_type TEXT,
  profession TEXT,
  quota_bytes INTEGER NOT NULL,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE INDEX users_phone ON users(phone);
CREATE TABLE sessions (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  device_name TEXT,
  ip_address TEXT,
  created_at INTEGER NOT NULL,
  expires_at INTEGER NOT NULL,
  revoked_at INTEGER
);
CREATE INDEX sessions_user ON sessions(user_id);
CREATE TABLE refresh_tokens (
  hash TEXT PRIMARY KEY,
  session_id TEXT NOT NULL REFERENCES sessions(id) ON DELETE CASCADE,
  created_at INTEGER NOT NULL,
  used_at INTEGER
);
CREATE TABLE access_tokens (
  hash TEXT PRIMARY KEY,
  session_id TEXT NOT NULL REFERENCES sessions(id) ON DELETE CASCADE,
  expires_at INTEGER NOT NULL
);
CREATE TABLE codes (
  id INTEGER PRIMARY KEY,
  purpose TEXT NOT NULL,
  target TEXT NOT NULL,
  mac TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  expires_at INTEGER NOT NULL,
  attempts INTEGER NOT NULL DEFAULT 0,
  used_at INTEGER
);
CREATE INDEX codes_target ON codes(purpose, target);
CREATE TABLE link_tokens (
  hash TEXT PRIMARY KEY,
  purpose TEXT NOT NULL,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  expires_at INTEGER NOT NULL,
  used_at INTEGER
);
)sql",
    // 2: albums.
    R"sql(
CREATE TABLE albums (
  id TEXT PRIMARY KEY,
  owner_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  description TEXT,
  visibility TEXT NOT NULL DEFAULT 'private',
  is_favorite INTEGER NOT NULL DEFAULT 0,
  cover_file_id TEXT,
  tags TEXT NOT NULL DEFAULT '[]',
  pin_hash TEXT,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE INDEX albums_owner ON albums(owner_id, updated_at);
)sql",
    // 3: the account's audit log of meaningful actions.
    R"sql(
CREATE TABLE activity (
  id INTEGER PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  action TEXT NOT NULL,
  entity_type TEXT NOT NULL,
  entity_id TEXT,
  ip_address TEXT,
  trace_id TEXT,
  created_at INTEGER NOT NULL
);
CREATE INDEX activity_user ON activity(user_id, created_at);
)sql",
};

}  // namespace

std::expected<int, std::string> migrate(Db& db) {
  try {
    db.execScript(
        "CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY, applied_at "
        "INTEGER NOT NULL)");
    std::int64_t current = 0;
    {
      auto stmt = db.query("SELECT COALESCE(MAX(version), 0) FROM schema_migrations");
      if (stmt.step()) current = stmt.integer(0);
    }
    int applied = 0;
    for (std::size_t i = static_cast<std::size_t>(current); i < kMigrations.size(); ++i) {
      Transaction tx(db);
      db.execScript(kMigrations[i]);
      const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
      db.exec("INSERT INTO schema_migrations (version, applied_at) VALUES (?1, ?2)",
              static_cast<std::int64_t>(i + 1), static_cast<std::int64_t>(now));
      tx.commit();
      ++applied;
    }
    return applied;
  } catch (const std::exception& e) {
    return std::unexpected(fmt::format("migration failed: {}", e.what()));
  }
}

}  // namespace svc
