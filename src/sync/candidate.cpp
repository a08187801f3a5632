// build_candidate and the metadata-to-record step it shares with the folder scan.
#include "sync/candidate.hpp"

#include <utility>

#include "common/file_names.hpp"
#include "common/regular_file.hpp"
#include "sync/classify.hpp"
#include "sync/text.hpp"

namespace lumeno::sync {

// Example: 1 s and 999,999,999 ns give 1000 + 999 = 1999 ms.
std::int64_t mtime_ms_of(const struct stat& metadata) {
  const auto seconds = static_cast<std::int64_t>(metadata.st_mtim.tv_sec);
  // The nanoseconds count forward from the seconds, so negative seconds mean a time before the
  // epoch whatever the fraction is.
  if (seconds < 0) return 0;
  return seconds * 1000 + static_cast<std::int64_t>(metadata.st_mtim.tv_nsec) / 1'000'000;
}

std::optional<FileCandidate> candidate_from_stat(const struct stat& metadata, std::string abs_path,
                                                 std::string name, std::string rel_path,
                                                 std::string_view mime_type,
                                                 bool needs_conversion) {
  // Following links leaves only regular files, directories and special files; only the first
  // have a length worth uploading.
  if (!S_ISREG(metadata.st_mode)) return std::nullopt;
  FileCandidate out;
  out.abs_path = std::move(abs_path);
  out.name = std::move(name);
  out.rel_path = std::move(rel_path);
  out.size_bytes = static_cast<std::uint64_t>(metadata.st_size);
  out.mtime_ms = mtime_ms_of(metadata);
  out.mime_type = std::string(mime_type);
  out.needs_conversion = needs_conversion;
  return out;
}

// The extension is judged before the disk is touched, so a name that is neither a photo nor
// convertible costs no stat call.
std::optional<FileCandidate> build_candidate(std::string_view path, std::string_view rel_path) {
  const auto extension = extension_of(path);
  if (!extension) return std::nullopt;
  const auto photo = photo_mime_type(*extension);
  const auto converted = photo ? std::nullopt : converted_mime_type(*extension);
  if (!photo && !converted) return std::nullopt;

  struct stat metadata {};
  // A string_view need not end in a NUL, which stat requires, hence the copy.
  const std::string path_z(path);
  // A NUL inside the path would cut it short for stat, and the record would then describe another
  // file.
  if (has_nul(path) || ::stat(path_z.c_str(), &metadata) != 0) return std::nullopt;

  // Lossy text goes only into the record; stat above used the raw bytes, since a replaced byte
  // would name a different file. A path without a final component takes the whole path as its
  // name.
  std::string name = lossy_utf8(final_component(path));
  if (name.empty()) name = lossy_utf8(path);
  // Exactly one of the two types is set here, so the dereference holds and a set `converted`
  // doubles as the conversion flag.
  return candidate_from_stat(metadata, lossy_utf8(path), std::move(name), std::string(rel_path),
                             photo ? *photo : *converted, converted.has_value());
}

}  // namespace lumeno::sync
