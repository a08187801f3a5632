// One upload intent input as a client sends it, read and checked field by field.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "api.hpp"

namespace svc {

// The largest single file the service takes (the web UI's own limit for one file).
inline constexpr std::int64_t kMaxUploadBytes = 2LL * 1024 * 1024 * 1024;

struct IntentInput {
  std::string filename;
  std::string mimeType;  // lower-cased
  std::int64_t sizeBytes = 0;
  std::optional<std::string> albumId;
  std::optional<std::string> folderId;
  std::optional<std::string> sourceSha256;  // lower-cased
  std::optional<std::string> resolutionCode;
  // A selfie for face enrolment or a scan: an image kept apart from the library (no album, no
  // folder, not listed, searched, counted or charged to the storage quota).
  bool selfie = false;
  // The file's own modification time (ISO 8601): its capture time when its bytes name none.
  std::optional<std::int64_t> fileModifiedAt;
};

// The largest selfie taken: a camera frame or a phone photo, never a library's worth.
inline constexpr std::int64_t kMaxSelfieBytes = 50LL * 1024 * 1024;

[[nodiscard]] std::expected<IntentInput, ApiError> parseIntentInput(const json& item);

// A file name as a person would type it: 1 to 255 bytes of UTF-8 after trimming, no control
// characters, no path separators.
std::optional<std::string> cleanFileName(const std::string& name);

// 64 hex digits, returned lower-cased.
std::optional<std::string> sha256Hex(const std::string& text);

}  // namespace svc
