// Redacting link secrets from logged paths; see log_path.hpp.
#include "log_path.hpp"

#include <array>

namespace svc {

std::string loggedPath(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  bool secretNext = false;
  std::size_t start = 0;
  // The <= gives the empty segment after a trailing slash its own pass.
  while (start <= path.size()) {
    const auto slash = path.find('/', start);
    const auto end = slash == std::string_view::npos ? path.size() : slash;
    const auto segment = path.substr(start, end - start);
    out += secretNext && !segment.empty() ? std::string_view("***") : segment;
    secretNext = segment == "e" || segment == "shared";
    if (slash == std::string_view::npos) break;
    out += '/';
    start = slash + 1;
  }
  return out;
}

}  // namespace svc
