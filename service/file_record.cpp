// Reading file rows and writing file records.
#include "file_record.hpp"

#include <fmt/chrono.h>
#include <fmt/core.h>

#include <chrono>

namespace svc {

const char* const kFileColumns =
    "SELECT f.id, f.owner_id, f.album_id, f.folder_id, f.name, f.mime_type, f.size_bytes, "
    "f.source_sha256, f.content_sha256, f.resolution_code, f.image_format, f.width, f.height, "
    "f.is_favorite, f.status, f.upload_expires_at, f.uploaded_at, f.deleted_at, f.trash_root, "
    "f.created_at, f.updated_at, f.taken_at, f.taken_offset FROM files f ";

// Both placeholders take the same user id, in this order. The rule has to match favoriteFor: a
// viewer without a file_prefs row counts as 0, so the file is left out.
const char* const kFavoriteForCaller =
    "(CASE WHEN f.owner_id = ? THEN f.is_favorite ELSE COALESCE((SELECT fp.is_favorite FROM "
    "file_prefs fp WHERE fp.file_id = f.id AND fp.user_id = ?), 0) END) = 1";

// For the owner the answer comes from the loaded row without a query, so it is only as fresh as
// that row.
bool favoriteFor(Database& db, const FileRow& file, const std::string& userId) {
  if (file.ownerId == userId) return file.isFavorite;
  auto row = db.query("SELECT is_favorite FROM file_prefs WHERE file_id = ?1 AND user_id = ?2",
                      file.id, userId);
  return row.step() && row.integer(0) != 0;
}

// The upsert needs a unique key on file_id and user_id, and lets a repeated call overwrite the
// mark instead of failing. The FileRow passed in is not changed.
void setFavoriteFor(Database& db, const FileRow& file, const std::string& userId, bool favorite) {
  if (file.ownerId == userId) {
    db.exec("UPDATE files SET is_favorite = ?1 WHERE id = ?2", favorite, file.id);
    return;
  }
  db.exec(
      "INSERT INTO file_prefs (file_id, user_id, is_favorite) VALUES (?1, ?2, ?3) ON CONFLICT "
      "(file_id, user_id) DO UPDATE SET is_favorite = excluded.is_favorite",
      file.id, userId, favorite);
}

namespace {

std::optional<std::int64_t> optInt(const Statement& row, int col) {
  if (row.is_null(col)) return std::nullopt;
  return row.integer(col);
}

json opt(const std::optional<std::string>& v) {
  return v ? json(*v) : json(nullptr);
}
json opt(const std::optional<std::int64_t>& v) {
  return v ? json(*v) : json(nullptr);
}

}  // namespace

FileRow readFileRow(const Statement& row) {
  return FileRow{
      row.text(0),          row.text(1),          row.optional_text(2),  row.optional_text(3),
      row.text(4),          row.text(5),          row.integer(6),        row.optional_text(7),
      row.optional_text(8), row.optional_text(9), row.optional_text(10), optInt(row, 11),
      optInt(row, 12),      row.integer(13) != 0, row.text(14),          optInt(row, 15),
      optInt(row, 16),      optInt(row, 17),      row.optional_text(18), row.integer(19),
      row.integer(20),      optInt(row, 21),      optInt(row, 22)};
}

std::optional<FileRow> fileById(Database& db, const std::string& id) {
  auto row = db.query(std::string(kFileColumns) + "WHERE f.id = ?1", id);
  if (!row.step()) return std::nullopt;
  return readFileRow(row);
}

json fileJson(const FileRow& file) {
  return {{"id", file.id},
          {"name", file.name},
          {"sizeBytes", file.sizeBytes},
          {"mimeType", file.mimeType},
          {"ownerId", file.ownerId},
          {"albumId", opt(file.albumId)},
          {"folderId", opt(file.folderId)},
          {"isFavorite", file.isFavorite},
          {"width", opt(file.width)},
          {"height", opt(file.height)},
          {"sourceSha256", opt(file.sourceSha256)},
          {"resolutionCode", opt(file.resolutionCode)},
          {"status", file.status},
          {"createdAt", isoTime(file.createdAt)},
          {"updatedAt", isoTime(file.updatedAt)},
          {"deletedAt", file.deletedAt ? json(isoTime(*file.deletedAt)) : json(nullptr)},
          {"takenAt", takenAtJson(file.takenAt, file.takenOffset)}};
}

json takenAtJson(std::optional<std::int64_t> at, std::optional<std::int64_t> offsetMinutes) {
  if (!at) return nullptr;
  using namespace std::chrono;
  // Capture times may be older than 1970: whole seconds and milliseconds counted down, not
  // truncated towards zero.
  const auto local = sys_time<milliseconds>(milliseconds(*at + offsetMinutes.value_or(0) * 60'000));
  const auto second = floor<seconds>(local);
  const auto text = fmt::format("{:%Y-%m-%dT%H:%M:%S}.{:03}", second, (local - second).count());
  if (!offsetMinutes) return text;
  if (*offsetMinutes == 0) return text + "Z";
  const auto magnitude = *offsetMinutes < 0 ? -*offsetMinutes : *offsetMinutes;
  return fmt::format("{}{}{:02}:{:02}", text, *offsetMinutes < 0 ? '-' : '+', magnitude / 60,
                     magnitude % 60);
}

}  // namespace svc
