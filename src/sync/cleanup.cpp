// The clean-up's two gates. First the lexical one the web UI relies on: the path, unchanged, must
// start with the cache directory's components, exactly (letter case matters, separators do not).
// Then the one that keeps deletions inside the directory on disk: no ".." after the prefix, and the
// entry's parent must resolve (links and all) to the cache directory or below it. The entry itself
// is removed with unlinkat, which deletes a link and never what it points to.
#include "sync/cleanup.hpp"

#include <cstdlib>
#include <memory>
#include <optional>
#include <string_view>

#include <fcntl.h>
#include <unistd.h>

#include "common/regular_file.hpp"
#include "common/unique_fd.hpp"

namespace lumeno::sync {
namespace {

// Path components the way a path library sees them: a leading "/" is its own component, empty
// components (doubled slashes) and "." (except a leading one) vanish, ".." stays.
std::vector<std::string_view> components(std::string_view path) {
  std::vector<std::string_view> out;
  if (path.starts_with('/')) out.emplace_back("/");
  std::size_t i = 0;
  bool first = true;
  while (i <= path.size()) {
    const std::size_t slash = path.find('/', i);
    const std::size_t end = slash == std::string_view::npos ? path.size() : slash;
    const auto part = path.substr(i, end - i);
    if (!part.empty() && !(part == "." && !(first && !path.starts_with('/')))) out.push_back(part);
    if (!part.empty()) first = false;
    if (slash == std::string_view::npos) break;
    i = slash + 1;
  }
  return out;
}

std::optional<std::string> real_path(const std::string& path) {
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                       &std::free);
  if (!resolved) return std::nullopt;
  return std::string(resolved.get());
}

bool is_within(std::string_view inner, std::string_view outer) {
  if (inner == outer) return true;
  if (outer == "/") return true;
  return inner.starts_with(outer) && inner.size() > outer.size() && inner[outer.size()] == '/';
}

// Deletes one path that has passed the lexical test. False when nothing was deleted.
bool delete_inside(const std::string& real_cache, std::string_view path,
                   std::size_t prefix_components) {
  const auto parts = components(path);
  // The cache directory itself, or a path that does not name an entry (".", a trailing "/"):
  // there is no file to delete.
  if (parts.size() <= prefix_components) return false;
  if (path.ends_with('/') || path.ends_with("/.")) return false;
  for (std::size_t i = prefix_components; i < parts.size(); ++i) {
    if (parts[i] == "..") return false;
  }

  const std::string_view leaf = parts.back();
  const std::string parent(path.substr(0, path.size() - leaf.size()));
  const auto real_parent = real_path(parent);
  if (!real_parent || !is_within(*real_parent, real_cache)) return false;

  const UniqueFd dir(::open(real_parent->c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (dir.get() < 0) return false;
  const std::string leaf_z(leaf);
  // Without AT_REMOVEDIR a folder is refused; a link is removed as a link.
  return ::unlinkat(dir.get(), leaf_z.c_str(), 0) == 0;
}

}  // namespace

std::uint64_t cleanup_transforms(const std::filesystem::path& cache_dir,
                                 const std::vector<std::string>& paths) {
  const std::string dir_text = cache_dir.string();
  const auto dir_parts = components(dir_text);
  // No directory on disk: nothing in it to delete.
  const auto real_cache = real_path(dir_text);
  std::uint64_t count = 0;
  for (const auto& path : paths) {
    // The system would read the path only up to a NUL: another file than the one named.
    if (has_nul(path)) continue;
    const auto parts = components(path);
    if (parts.size() < dir_parts.size()) continue;
    bool prefixed = true;
    for (std::size_t i = 0; i < dir_parts.size() && prefixed; ++i) {
      prefixed = parts[i] == dir_parts[i];
    }
    if (!prefixed || !real_cache) continue;
    if (delete_inside(*real_cache, path, dir_parts.size())) ++count;
  }
  return count;
}

}  // namespace lumeno::sync
