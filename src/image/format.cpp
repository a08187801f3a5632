// The source-format tables (extensions, MIME types, stored names) and signature detection.
#include "image/format.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include <fmt/format.h>

#include "common/file_names.hpp"

namespace lumeno::image {
namespace {

// Every extension LibRaw's camera list is written in: the makers' own and the generic ones.
constexpr std::string_view kRawExtensions[] = {
    "3fr", "ari", "arw", "bay", "cap", "cr2", "cr3", "crw", "cs1", "dcr", "dcs",
    "dng", "drf", "eip", "erf", "fff", "gpr", "iiq", "k25", "kc2", "kdc", "mdc",
    "mef", "mos", "mrw", "nef", "nrw", "obm", "orf", "ori", "pef", "ptx", "pxn",
    "qtk", "raf", "raw", "rdc", "rw2", "rwl", "rwz", "sr2", "srf", "srw", "x3f"};

}  // namespace

// The comparison is exact over the whole table, so the caller passes the extension already
// lower-cased and without its dot: "cr2" is found, while "CR2", ".cr2" and the empty string are
// not.
bool is_raw_extension(std::string_view extension) {
  return std::ranges::find(kRawExtensions, extension) != std::end(kRawExtensions);
}

// Only the name is looked at, and the file itself is not opened. A build without RAW support lets
// "dng" fall through to the same error as an unknown extension.
std::expected<SourceFormat, std::string> source_format(std::string_view path) {
  // A path with no extension becomes the empty string, which matches no branch, so "README" ends
  // in the error with nothing after the dot.
  const auto ext = extension_of(path).value_or("");
  if (ext == "jpg" || ext == "jpeg") return SourceFormat::kJpeg;
  if (ext == "png") return SourceFormat::kPng;
  if (ext == "webp") return SourceFormat::kWebP;
  if (ext == "gif") return SourceFormat::kGif;
  if (ext == "heic" || ext == "heif") return SourceFormat::kHeif;
  if (ext == "tif" || ext == "tiff") return SourceFormat::kTiff;
  if (kRawBuild && is_raw_extension(ext)) return SourceFormat::kRaw;
  return std::unexpected(fmt::format("unsupported image format: .{}", ext));
}

std::string_view mime_type(SourceFormat format) {
  switch (format) {
    case SourceFormat::kJpeg:
      return "image/jpeg";
    case SourceFormat::kPng:
      return "image/png";
    case SourceFormat::kWebP:
      return "image/webp";
    case SourceFormat::kGif:
      return "image/gif";
    case SourceFormat::kHeif:
      return "image/heic";
    case SourceFormat::kTiff:
      return "image/tiff";
    case SourceFormat::kRaw:
      return "image/x-raw";
  }
  // Reached only by a value outside the enumerators. With no default label, a compiler can still
  // warn when a new format is left out of the switch.
  return "application/octet-stream";
}

// HEIF and RAW are never returned here. RAW files built on the TIFF layout, as DNG is, come back
// as kTiff.
std::optional<SourceFormat> sniff_signature(std::span<const std::uint8_t> head) {
  const auto starts = [&](std::string_view magic, std::size_t at = 0) {
    // The length is tested first, so memcmp never reads past a short or empty span. "WEBP" at
    // offset 8, for example, needs at least 12 bytes.
    return head.size() >= at + magic.size() &&
           std::memcmp(head.data() + at, magic.data(), magic.size()) == 0;
  };
  using namespace std::string_view_literals;
  // The sv suffix keeps the zero bytes inside the TIFF literals below: "II\x2A\x00"sv is four
  // bytes long, where a plain C string would end after three.
  if (starts("\xFF\xD8\xFF"sv)) return SourceFormat::kJpeg;
  if (starts("\x89PNG\r\n\x1A\n"sv)) return SourceFormat::kPng;
  if (starts("GIF87a"sv) || starts("GIF89a"sv)) return SourceFormat::kGif;
  // RIFF also carries WAV and AVI, so the form type at offset 8 has to match too; the four bytes
  // between are the chunk size and vary.
  if (starts("RIFF"sv) && starts("WEBP"sv, 8)) return SourceFormat::kWebP;
  // Classic TIFF and BigTIFF, both byte orders.
  if (starts("II\x2A\x00"sv) || starts("MM\x00\x2A"sv) || starts("II\x2B\x00"sv) ||
      starts("MM\x00\x2B"sv))
    return SourceFormat::kTiff;
  return std::nullopt;
}

std::string_view format_name(SourceFormat format) {
  switch (format) {
    case SourceFormat::kJpeg:
      return "jpeg";
    case SourceFormat::kPng:
      return "png";
    case SourceFormat::kGif:
      return "gif";
    case SourceFormat::kWebP:
      return "webp";
    case SourceFormat::kTiff:
      return "tiff";
    case SourceFormat::kRaw:
      return "raw";
    case SourceFormat::kHeif:
      break;
  }
  // kHeif leaves the switch by its break and is named here.
  return "heif";
}

// Searching through format_name keeps both directions on one set of strings. kRaw is not in the
// list, so "raw" gives nullopt although format_name can produce it.
std::optional<SourceFormat> format_from_name(std::string_view name) {
  for (const auto format : {SourceFormat::kJpeg, SourceFormat::kPng, SourceFormat::kGif,
                            SourceFormat::kWebP, SourceFormat::kTiff, SourceFormat::kHeif}) {
    if (format_name(format) == name) return format;
  }
  return std::nullopt;
}

}  // namespace lumeno::image
