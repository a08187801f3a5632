// A small EXIF block of our own for a copy whose source has none in a form we can carry (a RAW
// file's metadata is LibRaw's parsed values): the camera and the moment the photo was taken, so
// the copy still sorts by capture time.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace lumeno::image {

// A little-endian TIFF-header EXIF block (no "Exif\0\0"): Make and Model when not empty,
// Orientation 1, and an EXIF directory with DateTimeOriginal when `date_time_original` is in the
// EXIF form "YYYY:MM:DD HH:MM:SS" (anything else is left out).
std::vector<std::uint8_t> camera_exif(std::string_view make, std::string_view model,
                                      std::string_view date_time_original);

}  // namespace lumeno::image
