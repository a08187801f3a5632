// Request path to site file resolution.
#include "site_path.hpp"

#include <system_error>

namespace svc {

// Maps a request path to a file in two stages. The text is first split into segments and refused
// if one could climb out; the remainder is then resolved on disk, links included, and must still
// lie under the root.
SitePath resolveSitePath(const std::filesystem::path& root, const std::string& requestPath) {
  namespace fs = std::filesystem;
  if (requestPath.empty() || requestPath[0] != '/') return {SitePath::Kind::Refused, {}};
  std::string rel;
  std::string lastSegment;
  std::size_t start = 1;
  // The <= lets a trailing slash yield a final empty segment, so "/photos/" has no dot in its last
  // segment and counts as a page.
  while (start <= requestPath.size()) {
    auto end = requestPath.find('/', start);
    if (end == std::string::npos) end = requestPath.size();
    const auto segment = requestPath.substr(start, end - start);
    // The server hands us decoded paths, so "%2e%2e" arrives here as ".." and is refused like it.
    if (segment == ".." || segment.find('\\') != std::string::npos ||
        segment.find('\0') != std::string::npos) {
      return {SitePath::Kind::Refused, {}};
    }
    // Dropping empty segments keeps rel from starting with a slash, which would make base / rel
    // discard the base.
    if (!segment.empty() && segment != ".") {
      if (!rel.empty()) rel += '/';
      rel += segment;
    }
    lastSegment = segment;
    start = end + 1;
  }
  const bool looksLikeFile = lastSegment.find('.') != std::string::npos;
  if (rel.empty()) return {SitePath::Kind::Page, {}};

  std::error_code ec;
  // The root is resolved too, since the candidate has its links resolved and the two are compared.
  const auto base = fs::weakly_canonical(root, ec);
  if (ec) return {looksLikeFile ? SitePath::Kind::Refused : SitePath::Kind::Page, {}};
  const auto candidate = fs::weakly_canonical(base / rel, ec);
  if (!ec && fs::is_regular_file(candidate, ec)) {
    const auto inside = candidate.lexically_relative(base);
    if (!inside.empty() && *inside.begin() != "..") return {SitePath::Kind::File, candidate};
    return {SitePath::Kind::Refused, {}};
  }
  return {looksLikeFile ? SitePath::Kind::Refused : SitePath::Kind::Page, {}};
}

}  // namespace svc
