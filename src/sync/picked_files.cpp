// File inspection, path by path in the caller's order: metadata, then the extension class, then
// the candidate record. No junk filter and no de-duplication: an explicit pick is judged as given.
#include "sync/picked_files.hpp"

#include <string_view>

#include <sys/stat.h>

#include "common/file_names.hpp"
#include "common/regular_file.hpp"
#include "sync/candidate.hpp"
#include "sync/classify.hpp"
#include "sync/text.hpp"

namespace lumeno::sync {

CandidateList inspect_files(const std::vector<std::string>& paths) {
  CandidateList out;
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
