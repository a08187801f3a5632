// The file row as handlers read it, and the file record the clients see.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "api.hpp"

namespace svc {

struct FileRow {
  std::string id;
  std::string ownerId;
  std::optional<std::string> albumId;
  std::optional<std::string> folderId;
  std::string name;
  std::string mimeType;
  std::int64_t sizeBytes = 0;
  std::optional<std::string> sourceSha256;
  std::optional<std::string> contentSha256;
  std::optional<std::string> resolutionCode;
  std::optional<std::string> imageFormat;  // set at confirm when the bytes are a decodable image
  std::optional<std::int64_t> width;
  std::optional<std::int64_t> height;
  bool isFavorite = false;
  std::string status;  // "pending" until confirmed, then "ready"
  std::optional<std::int64_t> uploadExpiresAt;
  std::optional<std::int64_t> uploadedAt;  // the PUT finished
  std::optional<std::int64_t> deletedAt;   // in the trash since
  std::optional<std::string> trashRoot;    // the folder whose deletion trashed it
  std::int64_t createdAt = 0;
  std::int64_t updatedAt = 0;
  // When the photo was taken (capture_time.hpp): ms since the epoch, a camera clock without an
  // offset read as UTC; the offset in minutes east of UTC when known.
  std::optional<std::int64_t> takenAt;
  std::optional<std::int64_t> takenOffset;

  bool ready() const { return status == "ready"; }
};

// Select list of FileRow, aliasing the table as `f`; append joins and a WHERE clause.
extern const char* const kFileColumns;
FileRow readFileRow(const Statement& row);
std::optional<FileRow> fileById(Database& db, const std::string& id);

json fileJson(const FileRow& file);
// `takenAt` as the clients read it: ISO 8601 in the camera's own time with its offset ("Z" for
// UTC), without an offset when the camera gave none (a local time), null when unknown.
json takenAtJson(std::optional<std::int64_t> at, std::optional<std::int64_t> offsetMinutes);

// The favourite mark `userId` sees on the file: the file's own for its owner, their own for anyone
// else who can see it (file_prefs).
bool favoriteFor(Database& db, const FileRow& file, const std::string& userId);
void setFavoriteFor(Database& db, const FileRow& file, const std::string& userId, bool favorite);
// An SQL condition on the file row `f` for SqlBuilder: the caller, bound to both of its "?",
// marked it.
extern const char* const kFavoriteForCaller;

}  // namespace svc
