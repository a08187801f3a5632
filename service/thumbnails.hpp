// Thumbnails and previews of uploaded photos, made with the desktop program's image library (its
// decoders with shrink-on-load, orientation, Lanczos3 and JPEG encoder): on first request, then
// kept on disk beside the upload. Thumbnails are made one per core at a time, previews, which take
// more memory, two at a time.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace svc::thumbs {

enum class Variant { Thumbnail, Preview };

std::string_view variantName(Variant variant);
// The longest side of the image made; smaller photos keep their size.
std::uint32_t variantEdge(Variant variant);

// "jpeg", "png", "gif", "webp", "tiff" or "heif" when the file's leading bytes are an image the
// decoders read (HEIF only when the declared type says so); nothing otherwise.
std::optional<std::string> detectImageFormat(const std::filesystem::path& file,
                                             std::string_view mimeType);

// Width and height from the image header, upright; nothing when the decoder cannot open the image.
std::optional<std::pair<std::uint32_t, std::uint32_t>> headerSize(const std::filesystem::path& file,
                                                                  std::string_view format);

// The JPEG of `variant` for `source`, made now when `cached` does not exist yet; returns the path
// of the cached file, or the decoder's or encoder's error.
[[nodiscard]] std::expected<std::filesystem::path, std::string> cachedVariant(
    const std::filesystem::path& source, std::string_view format, Variant variant,
    const std::filesystem::path& cached);

}  // namespace svc::thumbs
