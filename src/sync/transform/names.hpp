// File-name rules shared by the sync engine: the extension (ASCII lower-cased, after the last dot
// of the final component; a name whose only dot is its first character has none) and the stem.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lumeno::sync {

// The final path component as text (lossy), empty when the path has none.
std::string final_component(std::string_view path);
// Lower-cased extension without the dot, or nullopt when the name has none.
std::optional<std::string> extension_of(std::string_view path);
// The final component without its last extension; empty when there is none.
std::string file_stem(std::string_view path);

}  // namespace lumeno::sync
