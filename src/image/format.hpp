// The image formats the decoders read: chosen from the file name, confirmed or overridden by the
// file's leading signature bytes, the MIME type each reports when a file is passed through, and the
// short name a format is stored under.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace lumeno::image {

enum class SourceFormat { kJpeg, kPng, kWebP, kGif, kHeif, kTiff, kRaw };

// Whether this build converts RAW photos (LibRaw), and so also offers RAW and TIFF files for
// upload.
#ifdef LUMENO_RAW
inline constexpr bool kRawBuild = true;
#else
inline constexpr bool kRawBuild = false;
#endif

// A lower-cased extension of a camera RAW format LibRaw reads.
bool is_raw_extension(std::string_view extension);

// By the lower-cased extension; anything else fails "unsupported image format: .{ext}". RAW
// extensions are a format only in a RAW build.
[[nodiscard]] std::expected<SourceFormat, std::string> source_format(std::string_view path);

std::string_view mime_type(SourceFormat format);

// The format the general decoder recognises from the leading bytes (JPEG, PNG, GIF, WebP, TIFF),
// or nullopt. 16 bytes are enough for every signature.
inline constexpr std::size_t kSignatureBytes = 16;
std::optional<SourceFormat> sniff_signature(std::span<const std::uint8_t> head);

// The format of the file at `path` from its leading bytes: a signature above, or HEIF when the
// file starts with an ISO media "ftyp" box and `declared_mime` is image/heic or image/heif (HEIF
// has no signature of its own). Nothing when the file cannot be read or is neither.
std::optional<SourceFormat> detect_file_format(const std::string& path,
                                               std::string_view declared_mime);

// "jpeg", "png", "gif", "webp", "tiff" or "heif", and back; any other name has no format.
std::string_view format_name(SourceFormat format);
std::optional<SourceFormat> format_from_name(std::string_view name);

}  // namespace lumeno::image
