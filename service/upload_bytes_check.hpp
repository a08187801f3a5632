// Whether an upload's stored bytes are an image of the type it declared, by the cheap marks a
// whole file of that type carries: JPEG's start and end markers, PNG's signature and IEND chunk,
// GIF's signature and trailer, WebP's RIFF header and length, HEIC/HEIF's ftyp box. Other types
// are not judged here.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "api.hpp"

namespace svc {

// CONTENT_MISMATCH when `blob` is not a whole image of `mimeType`'s kind.
[[nodiscard]] std::optional<ApiError> bytesMismatchDeclaredType(const std::filesystem::path& blob,
                                                                const std::string& mimeType);

}  // namespace svc
