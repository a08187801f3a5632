// Our own small TIFF-IFD reader for EXIF blocks: the orientation of the first directory, the
// moment the camera wrote as the capture time, and the normalisation that resets the orientation
// and drops the "Exif\0\0" header.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace lumeno::image {

// The orientation entry (0x0112, SHORT, count 1) of the first directory when the block begins
// directly with a TIFF header and the value is 1..8.
std::optional<std::uint16_t> exif_orientation(std::span<const std::uint8_t> block);

// DateTimeOriginal (0x9003) of the Exif directory, as the camera's clock read it, with its
// SubSecTimeOriginal (0x9291) and OffsetTimeOriginal (0x9011) when present.
struct ExifDateTime {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
  std::optional<int> offset_minutes;  // east of UTC; nothing when the camera did not say
};

// The capture time of a block that begins with a TIFF header or with "Exif\0\0" and one; nothing
// when there is none, or when it is blank ("0000:00:00 00:00:00") or not a calendar date.
std::optional<ExifDateTime> exif_date_time_original(std::span<const std::uint8_t> block);

// Orientation set to 1 in place (only when the block begins with a TIFF header), then a leading
// "Exif\0\0" dropped. Every other byte stays.
void normalise_exif(std::vector<std::uint8_t>& block);

}  // namespace lumeno::image
