// The transform's source formats: chosen from the file name, confirmed or overridden by the file's
// leading signature bytes, and the MIME type each reports when a file is passed through.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace lumeno::sync {

enum class SourceFormat { kJpeg, kPng, kWebP, kGif, kHeif, kTiff };

// By the lower-cased extension; anything else fails "unsupported image format: .{ext}".
std::expected<SourceFormat, std::string> source_format(std::string_view path);

std::string_view mime_type(SourceFormat format);

// The format the general decoder recognises from the leading bytes (JPEG, PNG, GIF, WebP, TIFF),
// or nullopt. 16 bytes are enough for every signature.
inline constexpr std::size_t kSignatureBytes = 16;
std::optional<SourceFormat> sniff_signature(std::span<const std::uint8_t> head);

}  // namespace lumeno::sync
