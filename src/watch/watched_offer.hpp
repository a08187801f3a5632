// What a watched folder does with one file, by its name and its neighbours: a photo goes up as it
// is; a RAW or TIFF file goes up as a JPEG copy where the build converts them, unless it is a RAW
// photo whose camera also wrote a JPEG of the same name beside it (that JPEG goes up instead, as
// a picked upload does without "Prefer RAW"); anything else is skipped with its reason.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "watch/folder_walk.hpp"

namespace lumeno::watch {

struct WatchedOffer {
  std::optional<std::string_view> mime_type;  // set when the file goes up
  bool needs_conversion = false;
  const char* skipped = nullptr;  // the reason, when it does not
};

[[nodiscard]] WatchedOffer watched_offer(const std::string& path, FileKind kind);

}  // namespace lumeno::watch
