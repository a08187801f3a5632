// Our own small TIFF-IFD reader for EXIF blocks: the orientation of the first directory, and the
// normalisation that resets it and drops the "Exif\0\0" header.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace lumeno::image {

// The orientation entry (0x0112, SHORT, count 1) of the first directory when the block begins
// directly with a TIFF header and the value is 1..8.
std::optional<std::uint16_t> exif_orientation(std::span<const std::uint8_t> block);

// Orientation set to 1 in place (only when the block begins with a TIFF header), then a leading
// "Exif\0\0" dropped. Every other byte stays.
void normalise_exif(std::vector<std::uint8_t>& block);

}  // namespace lumeno::image
