// Twins: the stems of a folder's JPEG and RAW files, and which of a pair is left out.
#include "sync/twins.hpp"

#include "common/file_names.hpp"
#include "image/format.hpp"
#include "sync/records.hpp"

namespace lumeno::sync {
namespace {

enum class Kind { kJpeg, kRaw, kOther };

Kind kind_of(std::string_view name) {
  const auto extension = extension_of(name);
  if (!extension) return Kind::kOther;
  if (*extension == "jpg" || *extension == "jpeg") return Kind::kJpeg;
  return image::is_raw_extension(*extension) ? Kind::kRaw : Kind::kOther;
}

std::string folded_stem(std::string_view name) {
  std::string stem = file_stem(name);
  for (char& c : stem) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return stem;
}

}  // namespace

void Twins::add(std::string_view name) {
  switch (kind_of(name)) {
    case Kind::kJpeg:
      jpeg_stems_.insert(folded_stem(name));
      break;
    case Kind::kRaw:
      raw_stems_.insert(folded_stem(name));
      break;
    case Kind::kOther:
      break;
  }
}

const char* Twins::left_out(std::string_view name, bool prefer_raw) const {
  // Without RAW conversion there is no RAW upload to choose.
  if (!image::kRawBuild) return nullptr;
  switch (kind_of(name)) {
    case Kind::kRaw:
      return !prefer_raw && jpeg_stems_.contains(folded_stem(name)) ? kReasonRawTwin : nullptr;
    case Kind::kJpeg:
      return prefer_raw && raw_stems_.contains(folded_stem(name)) ? kReasonJpegTwin : nullptr;
    case Kind::kOther:
      break;
  }
  return nullptr;
}

}  // namespace lumeno::sync
