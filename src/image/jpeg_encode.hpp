// encode_jpeg_with_exif: a baseline JPEG of an RGB image, with the EXIF block as APP1.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "image/image.hpp"

namespace lumeno::image {

inline constexpr std::size_t kMaxExifBlock = 65'527;  // + 8 bytes of segment header = 65,535

// Failure reads "jpeg encode failed: {error}". An empty or too long EXIF block is left out.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> encode_jpeg_with_exif(
    const RgbImage& image, std::uint8_t quality, std::span<const std::uint8_t> exif);

// Exactly encode_jpeg_with_exif(flatten_on_white(image), ...), flattening row by row as the encoder
// takes them instead of holding a flattened copy.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> encode_flattened_jpeg_with_exif(
    const RgbaImage& image, std::uint8_t quality, std::span<const std::uint8_t> exif);

}  // namespace lumeno::image
