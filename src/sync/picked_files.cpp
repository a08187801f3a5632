// File inspection, path by path in the caller's order: metadata, then the extension class, then
// the candidate record. No junk filter and no de-duplication: an explicit pick is judged as given,
// but of a RAW + JPEG pair picked together only one goes up.
#include "sync/picked_files.hpp"

#include <map>
#include <string>
#include <string_view>

#include <sys/stat.h>

#include "common/file_names.hpp"
#include "common/regular_file.hpp"
#include "sync/candidate.hpp"
#include "sync/classify.hpp"
#include "sync/text.hpp"
#include "sync/twins.hpp"

namespace lumeno::sync {

namespace {

std::string_view folder_of(std::string_view path) {
  const auto slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

bool is_regular_file(const std::string& path) {
  struct stat metadata {};
  return !has_nul(path) && ::stat(path.c_str(), &metadata) == 0 && S_ISREG(metadata.st_mode);
}

}  // namespace

CandidateList inspect_files(const std::vector<std::string>& paths, bool prefer_raw) {
  CandidateList out;
  // Only files that are there pair up: a missing JPEG must not cost its RAW twin its upload.
  std::map<std::string, Twins, std::less<>> twins;
  for (const auto& path : paths) {
    if (is_regular_file(path)) twins[std::string(folder_of(path))].add(final_component(path));
  }
  for (const auto& path : paths) {
    std::string name = lossy_utf8(final_component(path));
    if (name.empty()) name = lossy_utf8(path);

    struct stat metadata {};
    // A NUL would cut the path short and judge another file under this one's name.
    if (has_nul(path) || ::stat(path.c_str(), &metadata) != 0 || S_ISDIR(metadata.st_mode) ||
        S_ISLNK(metadata.st_mode)) {
      out.skipped.push_back({std::move(name), kReasonNotAFile});
      continue;
    }
    if (const auto folder = twins.find(folder_of(path)); folder != twins.end()) {
      if (const char* reason = folder->second.left_out(final_component(path), prefer_raw)) {
        out.skipped.push_back({std::move(name), reason});
        continue;
      }
    }
    const auto extension = extension_of(path);
    switch (classify_extension(extension ? std::string_view(*extension) : std::string_view())) {
      case ExtensionClass::kOther:
        out.skipped.push_back({std::move(name), kReasonNotSupported});
        break;
      case ExtensionClass::kRawOrTiff:
        if (!converted_mime_type(*extension)) {
          out.skipped.push_back({std::move(name), kReasonRawOrTiff});
          break;
        }
        [[fallthrough]];
      case ExtensionClass::kPhoto:
        if (auto candidate = build_candidate(path, name)) {
          out.files.push_back(std::move(*candidate));
        } else {
          out.skipped.push_back({std::move(name), kReasonUnreadable});
        }
        break;
    }
  }
  return out;
}

}  // namespace lumeno::sync
