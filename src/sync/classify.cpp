// Extension classes, photo MIME types and the junk-name rule.
#include "sync/classify.hpp"

#include <array>
#include <utility>

#include "image/format.hpp"

namespace lumeno::sync {
namespace {

// Keys are matched exactly, so they must be lower case without a dot. Both heic and heif report
// image/heic.
constexpr std::array<std::pair<std::string_view, std::string_view>, 7> kPhotoTypes = {{
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"png", "image/png"},
    {"gif", "image/gif"},
    {"webp", "image/webp"},
    {"heic", "image/heic"},
    {"heif", "image/heic"},
}};

// Compared with the text after the last dot, so these carry no dot themselves.
constexpr std::array<std::string_view, 4> kPartialDownloads = {"tmp", "part", "download",
                                                               "crdownload"};

// Touches A to Z only and ignores the locale, so the bytes of UTF-8 characters pass unchanged.
char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equals_ascii_nocase(std::string_view a, std::string_view b) {
  // Equal lengths keep b[i] in range below, and stop "tmpx" from matching "tmp".
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

}  // namespace

ExtensionClass classify_extension(std::string_view extension) {
  if (photo_mime_type(extension)) return ExtensionClass::kPhoto;
  if (extension == "tif" || extension == "tiff" || image::is_raw_extension(extension)) {
    return ExtensionClass::kRawOrTiff;
  }
  return ExtensionClass::kOther;
}

// The view points into a string literal of the table, so it stays valid after the call.
std::optional<std::string_view> photo_mime_type(std::string_view extension) {
  for (const auto& [ext, mime] : kPhotoTypes) {
    if (extension == ext) return mime;
  }
  return std::nullopt;
}

std::optional<std::string_view> converted_mime_type(std::string_view extension) {
  // The build flag is tested here and not in classify_extension, so a build without RAW support
  // can still name a file as RAW or TIFF while offering no type for it.
  if (!image::kRawBuild || classify_extension(extension) != ExtensionClass::kRawOrTiff) {
    return std::nullopt;
  }
  if (extension == "tif" || extension == "tiff") return "image/tiff";
  if (extension == "dng") return "image/x-adobe-dng";
  // Whatever is left passed the RAW check above; tif, tiff and dng have to be picked out before
  // this general type.
  return "image/x-raw";
}

bool is_junk_name(std::string_view name) {
  if (name.starts_with('.')) return true;
  for (const auto litter : {"desktop.ini", "Thumbs.db", ".DS_Store"}) {
    if (equals_ascii_nocase(name, litter)) return true;
  }
  // Only the last extension counts: "a.jpg.PART" is junk, "a.part.jpg" is not. A bare "tmp" has no
  // dot and is kept, and "archive." has an empty tail that matches nothing.
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return false;
  const auto tail = name.substr(dot + 1);
  for (const auto partial : kPartialDownloads) {
    if (equals_ascii_nocase(tail, partial)) return true;
  }
  return false;
}

}  // namespace lumeno::sync
