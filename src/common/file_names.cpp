// File-name rules: the final component, the extension and the stem of a path given as text.
#include "common/file_names.hpp"

namespace lumeno {
namespace {

// The final component's text, or empty when the path has none ("", "/", ".", "..", "a/..").
// Trailing separators and "." components are not components of their own, so "a/b/" and "a/b/."
// both end in "b".
std::string_view last_component(std::string_view path) {
  for (;;) {
    while (!path.empty() && path.back() == '/') path.remove_suffix(1);
    if (path.size() >= 2 && path.ends_with("/.")) {
      path.remove_suffix(2);
      continue;
    }
    break;
  }
  const auto slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name == "." || name == "..") return {};
  return name;
}

// The position of the dot that starts the extension, or npos: a name whose only dot is its first
// character has none.
std::size_t extension_dot(std::string_view name) {
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::string_view::npos;
  return dot;
}

}  // namespace

std::string final_component(std::string_view path) {
  return std::string(last_component(path));
}

std::optional<std::string> extension_of(std::string_view path) {
  const auto name = last_component(path);
  const auto dot = extension_dot(name);
  if (dot == std::string_view::npos) return std::nullopt;
  std::string ext(name.substr(dot + 1));
  // ASCII only: non-ASCII letters keep their bytes, so UTF-8 stays valid.
  for (auto& c : ext) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return ext;
}

std::string file_stem(std::string_view path) {
  const auto name = last_component(path);
  return std::string(name.substr(0, extension_dot(name)));
}

}  // namespace lumeno
