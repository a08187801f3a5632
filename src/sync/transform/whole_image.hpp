// The check that a file sent as it is (the Original size) is a whole image of the type its name
// declares: the format's header, and the place where a file of that format ends (JPEG's end
// marker, PNG's IEND chunk, the ISO boxes of HEIF, the RIFF size of WebP, GIF's trailer). Cheap:
// it reads the headers and, for JPEG, the image data until its end marker; it decodes nothing.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "image/format.hpp"

namespace lumeno::sync {

// "{path} is empty", "{path} is not a {kind} image: {why}" or "{path} is cut short: {why}";
// a file that cannot be read fails with the reading's own message.
[[nodiscard]] std::expected<void, std::string> check_whole_image(std::string_view path,
                                                                 image::SourceFormat format);

}  // namespace lumeno::sync
