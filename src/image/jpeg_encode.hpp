// encode_jpeg_with_exif: a baseline JPEG of an RGB image, with the EXIF block as APP1; and a copy's
// JPEG with all the metadata it carries.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "image/image.hpp"

namespace lumeno::image {

inline constexpr std::size_t kMaxExifBlock = 65'527;  // + 8 bytes of segment header = 65,535

// What a copy carries besides its pixels. Each part is left out when empty or too long for its
// segment; the EXIF block stands right after SOI as encode_jpeg_with_exif puts it, the others
// after the JFIF header.
struct JpegMetadata {
  std::span<const std::uint8_t> exif;  // without the "Exif\0\0" header
  std::span<const std::uint8_t> xmp;   // the XMP packet (APP1)
  std::span<const std::uint8_t> iptc;  // Photoshop image resources (APP13)
  std::span<const std::uint8_t> icc;   // the colour profile, over as many APP2 segments as it needs
};

// Failure reads "jpeg encode failed: {error}". An empty or too long EXIF block is left out.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> encode_jpeg_with_exif(
    const RgbImage& image, std::uint8_t quality, std::span<const std::uint8_t> exif);

// Exactly encode_jpeg_with_exif(flatten_on_white(image), ...), flattening row by row as the encoder
// takes them instead of holding a flattened copy.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> encode_flattened_jpeg_with_exif(
    const RgbaImage& image, std::uint8_t quality, std::span<const std::uint8_t> exif);

// The same with every part of `metadata`.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> encode_flattened_jpeg(
    const RgbaImage& image, std::uint8_t quality, const JpegMetadata& metadata);

// An RGB image with every part of `metadata`.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> encode_jpeg(
    const RgbImage& image, std::uint8_t quality, const JpegMetadata& metadata);

// Hands the encoder its RGB rows one at a time, top to bottom, so a picture can be encoded as it
// is decoded. A null row stops the encode; the source keeps its own reason.
class RgbRowSource {
 public:
  virtual ~RgbRowSource() = default;
  // `width` * 3 bytes, valid until the next call.
  [[nodiscard]] virtual const std::uint8_t* next_row() = 0;
};

// The same JPEG as encode_jpeg of the image these rows make. A source that stops fails with
// "jpeg encode failed: the rows ended early".
[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> encode_jpeg_rows(
    std::uint32_t width, std::uint32_t height, RgbRowSource& rows, std::uint8_t quality,
    const JpegMetadata& metadata);

}  // namespace lumeno::image
