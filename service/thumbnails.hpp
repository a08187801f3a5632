// Thumbnails and previews of uploaded photos, made with the desktop program's image library (its
// decoders with shrink-on-load, orientation, Lanczos3 and JPEG encoder): on first request, or for
// thumbnails ahead of it (thumbnail_queue.hpp), then kept on disk beside the upload. Thumbnails
// are made one per core at a time, previews, which take more memory, two at a time; each image is
// made once however many ask for it at the same time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "render_slots.hpp"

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

// Why `cachedVariant` gave no image.
struct NotMade {
  enum class Why {
    Failed,      // the bytes do not decode, or the image could not be encoded or written
    SourceGone,  // the file was deleted before or while its image was made; nothing is kept
    BeingMade,   // a Background caller only: someone else is making it right now
    TooLarge,    // making it would take more memory than all image making in the service may
  };
  Why why;
  std::string message;
};

// The JPEG of `variant` for `source`, made now when `cached` does not exist yet; returns the path
// of the cached file. A Request caller asking while the same image is being made waits for that
// making and gets its result. A Background caller takes a slot only while no request waits for
// one, never waits for someone else's making, and is for thumbnails only (previews are too big
// to make for nobody).
[[nodiscard]] std::expected<std::filesystem::path, NotMade> cachedVariant(
    const std::filesystem::path& source, std::string_view format, Variant variant,
    const std::filesystem::path& cached, Priority priority = Priority::Request);

// How many thumbnails are made ahead of requests at once: the Background share of the slots.
std::size_t backgroundThumbnailSlots();

// How many images this process has started making (decoding), cached ones not counted: what the
// development report and the tests count the work by.
std::uint64_t rendersStarted();

}  // namespace svc::thumbs
