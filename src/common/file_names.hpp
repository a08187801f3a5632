// File-name rules shared by every folder: the final component of a path given as text, its
// extension (ASCII lower-cased, after the last dot of the final component; a name whose only dot
// is its first character has none) and its stem.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lumeno {

// The final path component as text (lossy), empty when the path has none.
std::string final_component(std::string_view path);
// Lower-cased extension without the dot, or nullopt when the name has none.
std::optional<std::string> extension_of(std::string_view path);
// The final component without its last extension; empty when there is none.
std::string file_stem(std::string_view path);

}  // namespace lumeno
