// The schema as numbered migrations. Append new steps; never edit one that has shipped.
#include "migrations.hpp"

#include <fmt/core.h>

#include <array>
#include <chrono>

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
    // 4: album settings, members and per-person preferences; shares; events, their albums and
    // links; face scan sessions; pending phone number changes. Link tokens are derived from the
    // server key, so only their digests are stored. Settings an event may default are NULL until
    // the album sets them.
    R"sql(
CREATE TABLE album_settings (
  album_id TEXT PRIMARY KEY REFERENCES albums(id) ON DELETE CASCADE,
  upload_policy TEXT NOT NULL DEFAULT 'owner',
  anyone_can_edit_meta INTEGER NOT NULL DEFAULT 0,
  allow_download INTEGER,
  allow_reshare INTEGER NOT NULL DEFAULT 0,
  photo_visibility TEXT,
  allow_anon_view INTEGER,
  hide_file_names INTEGER,
  view_platform TEXT,
  bulk_download_enabled INTEGER NOT NULL DEFAULT 0,
  bulk_download_pin_hash TEXT,
  join_pin_hash TEXT,
  join_role TEXT NOT NULL DEFAULT 'viewer',
  updated_at INTEGER NOT NULL
);
CREATE TABLE album_members (
  album_id TEXT NOT NULL REFERENCES albums(id) ON DELETE CASCADE,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  role TEXT NOT NULL,
  added_by TEXT REFERENCES users(id) ON DELETE SET NULL,
  share_id TEXT,
  created_at INTEGER NOT NULL,
  PRIMARY KEY (album_id, user_id)
);
CREATE INDEX album_members_user ON album_members(user_id, created_at);
CREATE TABLE album_prefs (
  album_id TEXT NOT NULL REFERENCES albums(id) ON DELETE CASCADE,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  is_favorite INTEGER NOT NULL DEFAULT 0,
  hidden INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (album_id, user_id)
);
CREATE TABLE album_public_files (
  album_id TEXT NOT NULL REFERENCES albums(id) ON DELETE CASCADE,
  file_id TEXT NOT NULL REFERENCES files(id) ON DELETE CASCADE,
  PRIMARY KEY (album_id, file_id)
);
CREATE TABLE shares (
  id TEXT PRIMARY KEY,
  owner_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  album_id TEXT NOT NULL REFERENCES albums(id) ON DELETE CASCADE,
  scope TEXT NOT NULL,
  permission TEXT NOT NULL,
  token_hash TEXT NOT NULL UNIQUE,
  password_hash TEXT,
  code_mac TEXT UNIQUE,
  code_expires_at INTEGER,
  created_at INTEGER NOT NULL,
  revoked_at INTEGER
);
CREATE INDEX shares_owner ON shares(owner_id, created_at);
CREATE INDEX shares_album ON shares(album_id);
CREATE TABLE events (
  id TEXT PRIMARY KEY,
  owner_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  description TEXT,
  event_type TEXT,
  location TEXT,
  starts_at INTEGER,
  ends_at INTEGER,
  cover_file_id TEXT,
  photo_visibility TEXT,
  allow_anon_view INTEGER,
  view_platform TEXT,
  hide_file_names INTEGER,
  allow_download INTEGER,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE INDEX events_owner ON events(owner_id, updated_at);
CREATE TABLE event_albums (
  album_id TEXT PRIMARY KEY REFERENCES albums(id) ON DELETE CASCADE,
  event_id TEXT NOT NULL REFERENCES events(id) ON DELETE CASCADE,
  position INTEGER NOT NULL,
  link_excluded INTEGER NOT NULL DEFAULT 0,
  added_at INTEGER NOT NULL
);
CREATE INDEX event_albums_event ON event_albums(event_id, position);
CREATE TABLE event_links (
  id TEXT PRIMARY KEY,
  event_id TEXT NOT NULL REFERENCES events(id) ON DELETE CASCADE,
  slug_hash TEXT NOT NULL UNIQUE,
  scope TEXT NOT NULL,
  permission TEXT NOT NULL,
  password_hash TEXT,
  access_count INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL,
  revoked_at INTEGER
);
CREATE INDEX event_links_event ON event_links(event_id, created_at);
CREATE TABLE event_link_albums (
  link_id TEXT NOT NULL REFERENCES event_links(id) ON DELETE CASCADE,
  album_id TEXT NOT NULL REFERENCES albums(id) ON DELETE CASCADE,
  PRIMARY KEY (link_id, album_id)
);
CREATE TABLE scan_sessions (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  kind TEXT NOT NULL,
  album_id TEXT REFERENCES albums(id) ON DELETE SET NULL,
  selfie_file_id TEXT,
  status TEXT NOT NULL,
  match_count INTEGER NOT NULL DEFAULT 0,
  error TEXT,
  created_at INTEGER NOT NULL,
  completed_at INTEGER
);
CREATE INDEX scan_sessions_user ON scan_sessions(user_id, created_at);
CREATE TABLE phone_changes (
  user_id TEXT PRIMARY KEY REFERENCES users(id) ON DELETE CASCADE,
  phone TEXT NOT NULL,
  created_at INTEGER NOT NULL
);
)sql",
    // 5: folders, files and their uploads. A file row exists from its upload intent on
    // (status 'pending', with the intent's expiry) and becomes visible once confirmed ('ready').
    // `trash_root` names the folder whose deletion trashed the row, so restoring that folder brings
    // back exactly what went with it.
    R"sql(
CREATE TABLE folders (
  id TEXT PRIMARY KEY,
  owner_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  parent_id TEXT REFERENCES folders(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  is_starred INTEGER NOT NULL DEFAULT 0,
  deleted_at INTEGER,
  trash_root TEXT,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE INDEX folders_owner ON folders(owner_id, parent_id);
CREATE TABLE files (
  id TEXT PRIMARY KEY,
  owner_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  album_id TEXT REFERENCES albums(id) ON DELETE SET NULL,
  folder_id TEXT REFERENCES folders(id) ON DELETE SET NULL,
  name TEXT NOT NULL,
  mime_type TEXT NOT NULL,
  size_bytes INTEGER NOT NULL,
  source_sha256 TEXT,
  content_sha256 TEXT,
  resolution_code TEXT,
  image_format TEXT,
  width INTEGER,
  height INTEGER,
  is_favorite INTEGER NOT NULL DEFAULT 0,
  status TEXT NOT NULL DEFAULT 'pending',
  upload_expires_at INTEGER,
  uploaded_at INTEGER,
  deleted_at INTEGER,
  trash_root TEXT,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE INDEX files_owner ON files(owner_id, status, deleted_at, created_at);
CREATE INDEX files_album ON files(album_id, source_sha256);
CREATE INDEX files_folder ON files(folder_id);
)sql",
    // 6: each person's own favourite mark on photos of others (album members); a file's owner
    // keeps theirs on the file.
    R"sql(
CREATE TABLE file_prefs (
  file_id TEXT NOT NULL REFERENCES files(id) ON DELETE CASCADE,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  is_favorite INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (file_id, user_id)
);
CREATE INDEX file_prefs_user ON file_prefs(user_id);
)sql",
    // 7: each account's bytes of confirmed files as a running total the database keeps (a SUM
    // over every file on each upload and profile read grew with the library), and indexes that
    // reach an account's pending uploads and its trash without walking its other files.
    R"sql(
ALTER TABLE users ADD COLUMN used_bytes INTEGER NOT NULL DEFAULT 0;
UPDATE users SET used_bytes = (SELECT COALESCE(SUM(size_bytes), 0) FROM files
                               WHERE owner_id = users.id AND status = 'ready');
CREATE TRIGGER files_used_insert AFTER INSERT ON files WHEN NEW.status = 'ready' BEGIN
  UPDATE users SET used_bytes = used_bytes + NEW.size_bytes WHERE id = NEW.owner_id;
END;
CREATE TRIGGER files_used_delete AFTER DELETE ON files WHEN OLD.status = 'ready' BEGIN
  UPDATE users SET used_bytes = used_bytes - OLD.size_bytes WHERE id = OLD.owner_id;
END;
CREATE TRIGGER files_used_update AFTER UPDATE OF status, size_bytes, owner_id ON files
WHEN OLD.status = 'ready' OR NEW.status = 'ready' BEGIN
  UPDATE users SET used_bytes = used_bytes - OLD.size_bytes
    WHERE id = OLD.owner_id AND OLD.status = 'ready';
  UPDATE users SET used_bytes = used_bytes + NEW.size_bytes
    WHERE id = NEW.owner_id AND NEW.status = 'ready';
END;
CREATE INDEX files_pending ON files(owner_id, upload_expires_at, size_bytes)
  WHERE status = 'pending';
CREATE INDEX files_trashed ON files(owner_id, deleted_at) WHERE deleted_at IS NOT NULL;
)sql",
    // 8: what a file is for. Selfies for face enrolment and scans are confirmed into the status
    // "selfie", which no library list, search, count or storage figure reads.
    R"sql(
ALTER TABLE files ADD COLUMN purpose TEXT NOT NULL DEFAULT 'library';
)sql",
    // 9: when a photo was taken, for listing a shoot in the order it was shot: the file time its
    // uploader sent with the intent, and at confirm the capture time (ms since the epoch, a camera
    // clock without an offset read as UTC) with the offset the camera gave, if any. Files from
    // before have none and are ordered by when they were added.
    R"sql(
ALTER TABLE files ADD COLUMN file_modified_at INTEGER;
ALTER TABLE files ADD COLUMN taken_at INTEGER;
ALTER TABLE files ADD COLUMN taken_offset INTEGER;
CREATE INDEX files_album_taken ON files(album_id, COALESCE(taken_at, created_at));
)sql",
    // 10: faces. `face_jobs` holds the photos still to be described, so the work survives a
    // restart; `face_described` says a photo was looked at (how many faces, or why not), and
    // `face_descriptors` holds one row per face found. An enrolment keeps only its descriptor.
    // Every row goes with its photo, account or scan. A session's picture is a selfie looked at
    // for that session alone unless `photo_kept` says it is a library photo picked for enrolment.
    R"sql(
CREATE TABLE face_jobs (
  file_id TEXT PRIMARY KEY REFERENCES files(id) ON DELETE CASCADE,
  queued_at INTEGER NOT NULL
);
CREATE INDEX face_jobs_order ON face_jobs(queued_at);
CREATE TABLE face_described (
  file_id TEXT PRIMARY KEY REFERENCES files(id) ON DELETE CASCADE,
  faces INTEGER NOT NULL,
  error TEXT,
  described_at INTEGER NOT NULL
);
CREATE TABLE face_descriptors (
  file_id TEXT NOT NULL REFERENCES files(id) ON DELETE CASCADE,
  face_index INTEGER NOT NULL,
  descriptor TEXT NOT NULL,
  PRIMARY KEY (file_id, face_index)
);
CREATE TABLE face_enrolments (
  user_id TEXT PRIMARY KEY REFERENCES users(id) ON DELETE CASCADE,
  descriptor TEXT NOT NULL,
  created_at INTEGER NOT NULL
);
CREATE TABLE scan_results (
  scan_id TEXT NOT NULL REFERENCES scan_sessions(id) ON DELETE CASCADE,
  file_id TEXT NOT NULL REFERENCES files(id) ON DELETE CASCADE,
  distance_micro INTEGER NOT NULL,
  PRIMARY KEY (scan_id, file_id)
);
ALTER TABLE scan_sessions ADD COLUMN photo_kept INTEGER NOT NULL DEFAULT 0;
)sql",
};

}  // namespace

// Reads the highest recorded version, then runs each later entry of kMigrations in order, one
// transaction per entry. A fresh database runs them all; an up-to-date one runs none and gets 0,
// which is success, so callers must test the expected and not the count. The start-up code calls
// this before it sweeps the storage or builds the service, since both work on the finished schema,
// and it exits when an error comes back.
std::expected<int, std::string> migrate(lumeno::Database& db) {
  try {
    // IF NOT EXISTS lets this run at every start. The table has to exist before the version query
    // below, which would otherwise fail on a new database. It is made outside the numbered steps
    // because they need it to record themselves.
    db.script(
        "CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY, applied_at "
        "INTEGER NOT NULL)");
    std::int64_t current = 0;
    {
      // MAX over an empty table is NULL, which COALESCE turns into 0, so a new database starts at
      // the first entry. Only the highest version counts: a gap below it would not be noticed or
      // filled. The enclosing block ends the statement's life before any step runs, so no open
      // SELECT is left on the database while the schema changes.
      auto stmt = db.query("SELECT COALESCE(MAX(version), 0) FROM schema_migrations");
      if (stmt.step()) current = stmt.integer(0);
    }
    int applied = 0;
    // The highest version is also the index of the first entry still to run. With 6 entries and
    // version 4 recorded, i starts at 4, runs the entry marked 5 and records 5, then does the same
    // for 6, and the answer is 2. A database whose version is at or beyond the array's size skips
    // the loop.
    for (std::size_t i = static_cast<std::size_t>(current); i < kMigrations.size(); ++i) {
      // The step and its version row belong to one transaction, so they land together. Recorded
      // apart, a crash in between could leave tables without their row, and the next start would
      // fail on a CREATE TABLE for a table that already exists. Because of this transaction, a
      // step must not contain BEGIN or COMMIT of its own.
      lumeno::Transaction tx(db);
      // Entries hold several statements each, tables and their indexes, so the whole text is run
      // as a script. The plain CREATE statements rely on the version check above to run just once
      // per database.
      db.script(kMigrations[i]);
      // Taken anew for each step, in milliseconds since the epoch. It is a record only: nothing in
      // this function reads applied_at back.
      const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
      // Stores i + 1 because versions count from 1 and indexes from 0. Version is the primary key,
      // so a number that is already listed makes the insert fail instead of being listed twice.
      db.exec("INSERT INTO schema_migrations (version, applied_at) VALUES (?1, ?2)",
              static_cast<std::int64_t>(i + 1), static_cast<std::int64_t>(now));
      tx.commit();
      ++applied;
    }
    return applied;
  } catch (const std::exception& e) {
    // Exceptions stop here and become the error text that start-up prints. Steps committed before
    // the failing one stay applied and recorded, so the next start resumes at the step that
    // failed.
    return std::unexpected(fmt::format("migration failed: {}", e.what()));
  }
}

}  // namespace svc
