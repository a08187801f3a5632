// Colour management: pixels in the colour space an embedded ICC profile describes, converted to
// sRGB with LittleCMS, and the sRGB profile a converted copy is tagged with. A photo without a
// profile is taken as sRGB already.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "image/image.hpp"

namespace lumeno::image {

// Converts `image` in place from the RGB space `icc` describes to sRGB, alpha untouched. No
// profile, one LittleCMS cannot read, one that is not an RGB profile (CMYK or grey pictures reach
// here as RGB already) and one that is sRGB in all but name leave the pixels as they are: a damaged
// profile costs the photo its colour accuracy, never the photo.
void convert_to_srgb(RgbaImage& image, std::span<const std::uint8_t> icc);
// The same for `pixels` RGBA pixels, for rows converted as they come from a decoder.
void convert_to_srgb(std::uint8_t* rgba, std::size_t pixels, std::span<const std::uint8_t> icc);

// Whether convert_to_srgb would change any pixel for this profile.
[[nodiscard]] bool converts_colour(std::span<const std::uint8_t> icc);

// LittleCMS's own sRGB profile, as written into every copy.
[[nodiscard]] std::span<const std::uint8_t> srgb_profile();

}  // namespace lumeno::image
