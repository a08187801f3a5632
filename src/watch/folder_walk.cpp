// The watched folder's walk over directory descriptors (openat, readdir, fstatat), depth first.
#include "watch/folder_walk.hpp"

#include <cerrno>
#include <cstring>
#include <vector>

#include <dirent.h>
#include <fcntl.h>

#include <fmt/format.h>

#include "common/file_names.hpp"
#include "common/unique_fd.hpp"
#include "sync/classify.hpp"
#include "sync/text.hpp"

namespace lumeno::watch {
namespace {

// Walks a folder tree through open directory descriptors, reading each directory completely before
// going into its children. A directory is announced, listed, and its entries are then either
// entered, reported as files or dropped by type and name. Children are opened and examined
// relative to their parent's descriptor, while the absolute and relative paths are built alongside
// for the sinks and the error lines.
struct Child {
  std::string name;
  unsigned char type;
};

std::expected<std::vector<Child>, int> list(int fd) {
  // closedir will close the descriptor it was given, and the caller still needs `fd` for its
  // children, so a copy is read. The copy shares its read position with `fd`, so a second listing
  // of the same descriptor would start at the end.
  const int dup = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (dup < 0) return std::unexpected(errno);
  DirPtr dir(::fdopendir(dup));
  if (!dir) {
    // Saved first, because close may overwrite errno.
    const int error = errno;
    ::close(dup);
    return std::unexpected(error);
  }
  std::vector<Child> children;
  while (true) {
    // readdir returns null both at the end and on an error; only an errno cleared beforehand tells
    // them apart.
    errno = 0;
    const dirent* entry = ::readdir(dir.get());
    if (!entry) {
      if (errno != 0) return std::unexpected(errno);
      return children;
    }
    const std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    children.push_back({std::string(name), entry->d_type});
  }
}

void walk(int fd, const std::string& abs_dir, const std::string& rel_dir, const WalkSinks& sinks,
          std::string& errors) {
  if (sinks.on_dir) sinks.on_dir(abs_dir, rel_dir);
  auto children = list(fd);
  if (!children) {
    errors += fmt::format("cannot read {}: {}\n", sync::lossy_utf8(abs_dir),
                          std::strerror(children.error()));
    return;
  }
  for (auto& child : *children) {
    // Some file systems do not report the type. Whatever is neither a directory nor a regular file
    // is marked as a link here, which the checks below drop.
    if (child.type == DT_UNKNOWN) {
      struct stat metadata {};
      if (::fstatat(fd, child.name.c_str(), &metadata, AT_SYMLINK_NOFOLLOW) != 0) continue;
      child.type = S_ISDIR(metadata.st_mode) ? DT_DIR : S_ISREG(metadata.st_mode) ? DT_REG : DT_LNK;
    }
    const std::string abs = abs_dir + child.name;
    if (child.type == DT_DIR) {
      if (child.name.starts_with('.')) continue;
      // O_NOFOLLOW makes the open fail if the directory was replaced by a link after the listing.
      UniqueFd sub(
          ::openat(fd, child.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (sub.get() < 0) {
        errors += fmt::format("cannot read {}: {}\n", sync::lossy_utf8(abs), std::strerror(errno));
        continue;
      }
      walk(sub.get(), abs + '/', rel_dir + sync::lossy_utf8(child.name) + '/', sinks, errors);
      continue;
    }
    if (child.type != DT_REG) continue;
    const auto kind = kind_of_name(child.name);
    if (!kind) continue;
    WalkedFile file;
    // A file deleted since the listing is passed over without an error line.
    if (::fstatat(fd, child.name.c_str(), &file.metadata, 0) != 0) continue;
    file.abs_path = abs;
    file.rel_path = rel_dir + sync::lossy_utf8(child.name);
    file.kind = *kind;
    if (sinks.on_file) sinks.on_file(std::move(file));
  }
}

}  // namespace

// A name without an extension is classified by the empty extension, not passed over.
std::optional<FileKind> kind_of_name(std::string_view name) {
  if (sync::is_junk_name(sync::lossy_utf8(name))) return std::nullopt;
  const auto extension = extension_of(name);
  return sync::classify_extension(extension ? std::string_view(*extension) : std::string_view());
}

std::expected<void, std::string> walk_folder(const std::string& root, const std::string& rel_prefix,
                                             const WalkSinks& sinks, std::string& errors) {
  UniqueFd fd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) {
    return std::unexpected(
        fmt::format("cannot read {}: {}", sync::lossy_utf8(root), std::strerror(errno)));
  }
  // Paths below are joined without a separator, so the root must end in one: "/p" becomes "/p/",
  // and "/" stays as it is.
  walk(fd.get(), root.ends_with('/') ? root : root + '/', rel_prefix, sinks, errors);
  return {};
}

}  // namespace lumeno::watch
