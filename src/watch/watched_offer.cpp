// The JPEG twin is looked for on disk by its usual spellings: a watched file arrives alone, not
// with the listing of its folder that a picked upload pairs names in.
#include "watch/watched_offer.hpp"

#include <sys/stat.h>

#include <array>

#include "common/file_names.hpp"
#include "image/format.hpp"
#include "sync/classify.hpp"
#include "sync/records.hpp"
#include "watch/watcher.hpp"

namespace lumeno::watch {
namespace {

bool has_jpeg_twin(const std::string& path) {
  const auto slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string stem = file_stem(path);
  constexpr std::array<std::string_view, 4> kJpegEndings = {".jpg", ".jpeg", ".JPG", ".JPEG"};
  for (const auto ending : kJpegEndings) {
    struct stat metadata {};
    const auto twin = folder + stem + std::string(ending);
    if (::stat(twin.c_str(), &metadata) == 0 && S_ISREG(metadata.st_mode)) return true;
  }
  return false;
}

}  // namespace

WatchedOffer watched_offer(const std::string& path, FileKind kind) {
  const auto extension = extension_of(path);
  const std::string_view ext = extension ? std::string_view(*extension) : std::string_view();
  switch (kind) {
    case FileKind::kPhoto:
      return {sync::photo_mime_type(ext), false, nullptr};
    case FileKind::kRawOrTiff: {
      const auto mime = sync::converted_mime_type(ext);
      if (!mime) return {std::nullopt, false, sync::kReasonRawOrTiff};
      if (image::is_raw_extension(ext) && has_jpeg_twin(path))
        return {std::nullopt, false, sync::kReasonRawTwin};
      return {mime, true, nullptr};
    }
    case FileKind::kOther:
      break;
  }
  return {std::nullopt, false, kReasonNotAPhoto};
}

}  // namespace lumeno::watch
