// The walk of a watched folder: every directory (announced before it is listed, so a watch added
// then misses nothing created during the listing) and every file a user would call theirs, each
// classified as a photo, a RAW/TIFF file or something else. Hidden folders, links, dot files,
// desktop litter and partial downloads are passed over, as the folder scan passes them over.
#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <sys/stat.h>

#include "sync/classify.hpp"

namespace lumeno::watch {

// The folder scan's own classification, so a watched folder and a picked one agree on every name.
using FileKind = sync::ExtensionClass;

struct WalkedFile {
  std::string abs_path;  // the bytes of the path
  std::string rel_path;  // text, "/" separated, below the walked folder
  FileKind kind = FileKind::kOther;
  struct stat metadata {};
};

struct WalkSinks {
  // Before the directory is listed; rel_dir is "" for the root, else ends in "/".
  std::function<void(const std::string& abs_dir, const std::string& rel_dir)> on_dir;
  std::function<void(WalkedFile&& file)> on_file;
};

// Classifies one name the same way (nullopt for names the walk passes over).
std::optional<FileKind> kind_of_name(std::string_view name);

// Walks `root` (a directory); `rel_prefix` is prepended to every relative path, for walks of a
// sub-folder. Directories that cannot be read are skipped with a line in `errors`; fails only when
// the root itself cannot be read.
[[nodiscard]] std::expected<void, std::string> walk_folder(const std::string& root,
                                                           const std::string& rel_prefix,
                                                           const WalkSinks& sinks,
                                                           std::string& errors);

}  // namespace lumeno::watch
