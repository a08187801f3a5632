// Mapping a request path onto the site folder without ever leaving it.
#pragma once

#include <filesystem>
#include <string>

namespace svc {

struct SitePath {
  enum class Kind { File, Page, Refused };
  Kind kind;
  std::filesystem::path file;  // set for File
};

// File: an existing regular file inside `root`. Page: no such file and the last segment has no
// extension, so the single-page app decides (index.html). Refused: anything else, including every
// path with "..", a backslash or a NUL, and files that resolve (through links) outside `root`.
SitePath resolveSitePath(const std::filesystem::path& root, const std::string& requestPath);

}  // namespace svc
