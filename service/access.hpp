// Which files and folders the caller may touch. Albums decide for the files in them, through the
// roles and the PIN gate of album_access.hpp; everything else belongs to its owner alone. Anything
// the caller may not see is answered as not found, so ids cannot be probed.
#pragma once

#include <expected>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "album_access.hpp"
#include "file_record.hpp"

namespace svc {

ApiError fileNotFound();
ApiError folderNotFound();

// The caller's standing in albums, looked up once per album within a request: a request about
// many files (thumbnail URLs) checks a PIN once, not once per file.
class AlbumGate {
 public:
  explicit AlbumGate(Context& c) : c_(c) {}
  const std::expected<AlbumGrant, ApiError>& grant(const std::string& albumId);
  // False when the album shows members only the photos they appear in and `file` is neither the
  // caller's own nor one their enrolled face is found in.
  bool sees(const AlbumGrant& grant, const FileRow& file);
  // The album's photos the caller's enrolled face is found in, sorted; none without an enrolment.
  const std::vector<std::string>& photosOfMe(const std::string& albumId);
  // True unless the caller is a member of an album that shows members only their own photos.
  bool seesEveryPhoto(const AlbumGrant& grant);
  // True when the caller must see the album's file of `fileOwnerId` without its name: a member
  // of an album that hides names, looking at someone else's upload.
  bool hidesName(const AlbumGrant& grant, const std::string& fileOwnerId);

 private:
  Context& c_;
  std::map<std::string, std::expected<AlbumGrant, ApiError>> grants_;
  const AlbumSettings& settings(const std::string& albumId);
  std::map<std::string, AlbumSettings> settings_;
  std::map<std::string, std::vector<std::string>> photosOfMe_;
};

struct ReadableFile {
  FileRow file;
  // The caller's standing in the file's album when the file is not their own.
  std::optional<AlbumGrant> grant;
};

// A confirmed file the caller owns (trashed ones too), or a confirmed, live file in an album the
// caller may read (the album's PIN is checked for non-owners: ALBUM_PIN_REQUIRED).
[[nodiscard]] std::expected<ReadableFile, ApiError> readableFile(Context& c,
                                                                 const std::string& fileId);
[[nodiscard]] std::expected<ReadableFile, ApiError> readableFile(AlbumGate& gate, Context& c,
                                                                 const std::string& fileId);

// A confirmed file the caller owns, trashed ones included.
[[nodiscard]] std::expected<FileRow, ApiError> ownFile(Context& c, const std::string& fileId);

// Original bytes: the file's owner, the album's owner, or a member when the album allows downloads.
bool mayDownload(Service& svc, const ReadableFile& readable);

// The album the caller may add photos to (the owner, or members when its upload policy says so).
[[nodiscard]] std::expected<AlbumGrant, ApiError> albumForUpload(Context& c,
                                                                 const std::string& albumId);

// A cover must be a confirmed photo in the album and not in the trash.
std::optional<ApiError> checkAlbumCover(Database& db, const std::string& albumId,
                                        const std::string& fileId);

// A folder the caller owns; `liveOnly` refuses folders in the trash.
std::optional<ApiError> ownFolder(Context& c, const std::string& folderId, bool liveOnly);

}  // namespace svc
