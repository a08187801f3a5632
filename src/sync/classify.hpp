// Name-only rules of the sync engine: which extensions are photos (and their MIME types), which are
// RAW (every extension LibRaw reads) or TIFF, and which file names are junk that a folder scan
// drops without a trace.
#pragma once

#include <optional>
#include <string_view>

namespace lumeno::sync {

enum class ExtensionClass { kPhoto, kRawOrTiff, kOther };

// `extension` is already ASCII-lowercased, without the dot.
ExtensionClass classify_extension(std::string_view extension);

// The MIME type of a Photo extension; nullopt for any other.
std::optional<std::string_view> photo_mime_type(std::string_view extension);

// In a RAW build, the MIME type of a RawOrTiff extension, whose files are offered for upload as
// JPEG copies (needsConversion); nullopt for any other extension and in every other build.
std::optional<std::string_view> converted_mime_type(std::string_view extension);

// Dot files, desktop litter (.DS_Store, Thumbs.db, desktop.ini) and partial downloads.
bool is_junk_name(std::string_view name);

}  // namespace lumeno::sync
