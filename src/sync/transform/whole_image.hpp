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

struct WholeImageError {
  // A watched folder waits for a file that is cut short (it may still be written); the rest fail.
  enum class Kind { kEmpty, kForeign, kCutShort, kUnreadable };
  Kind kind;
  // "{path} is empty", "{path} is not a {type} image: {why}", "{path} is cut short: {why}", or
  // the reading's own message.
  std::string message;
};

[[nodiscard]] std::expected<void, WholeImageError> check_whole_image(std::string_view path,
                                                                     image::SourceFormat format);

}  // namespace lumeno::sync
