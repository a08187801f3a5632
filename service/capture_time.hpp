// When a photo was taken, read once as its upload is confirmed: the camera's DateTimeOriginal
// (with its offset) from the stored bytes, else the file time its uploader sent with the intent.
// Lists order a shoot by it (files_list.cpp), so it is kept on the file row.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "api.hpp"

namespace svc {

struct CaptureTime {
  std::int64_t atMs = 0;                      // a camera clock without an offset is read as UTC
  std::optional<std::int64_t> offsetMinutes;  // east of UTC; nothing for a camera clock alone
};

// From the EXIF of `blob` when its image format (as detectImageFormat names it) carries one the
// decoders read, else `fileModifiedAt` (an instant), else nothing.
std::optional<CaptureTime> readCaptureTime(const std::filesystem::path& blob,
                                           const std::optional<std::string>& format,
                                           std::optional<std::int64_t> fileModifiedAt);

// Reads the capture time of the file `fileId` and keeps it on its row; nothing is kept when
// there is none to read.
void recordCaptureTime(Database& db, const std::string& fileId, const std::filesystem::path& blob,
                       const std::optional<std::string>& format);

}  // namespace svc
