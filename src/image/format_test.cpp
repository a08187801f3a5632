// The format tables: by extension (and the refusal texts), MIME types, and the stored names.
#include "image/format.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace lumeno::image {
namespace {

// Checks the format tables through their public functions alone, with no image files needed. The
// first test takes paths through source_format and compares either the format or the exact error
// text, with the RAW cases moving between the two groups according to kRawBuild. The second takes
// formats to their stored names and back, then pins some names and refuses near misses.
TEST(Format, SourceFormatByExtension) {
  const std::pair<const char*, SourceFormat> ok[] = {
      {"IMG.HEIC", SourceFormat::kHeif},   {"IMG.heif", SourceFormat::kHeif},
      {"photo.JPEG", SourceFormat::kJpeg}, {"a.jpg", SourceFormat::kJpeg},
      {"scan.TIF", SourceFormat::kTiff},   {"b.tiff", SourceFormat::kTiff},
      {"c.png", SourceFormat::kPng},       {"d.gif", SourceFormat::kGif},
      {"e.WebP", SourceFormat::kWebP},
  };
  // The expected is compared directly with a format, so a returned error counts as a mismatch as
  // well.
  for (const auto& [path, format] : ok) EXPECT_EQ(source_format(path), format) << path;
  // Not const, because a build without RAW support appends its three RAW names below.
  std::vector<std::pair<const char*, const char*>> refused = {
      {"notes.txt", "unsupported image format: .txt"},
      {"README", "unsupported image format: ."},
      {"archive.", "unsupported image format: ."},
  };
  // RAW files are a format of their own in a RAW build, and refused in any other.
  for (const auto& [path, message] : {std::pair{"raw.dng", "unsupported image format: .dng"},
                                      {"X.CR2", "unsupported image format: .cr2"},
                                      {"a.pef", "unsupported image format: .pef"}}) {
    if (kRawBuild) {
      EXPECT_EQ(source_format(path), SourceFormat::kRaw) << path;
    } else {
      refused.emplace_back(path, message);
    }
  }
  for (const auto& [path, message] : refused) {
    const auto format = source_format(path);
    // ASSERT rather than EXPECT: it leaves the test here, since calling error() on a result that
    // holds a value is undefined.
    ASSERT_FALSE(format) << path;
    EXPECT_EQ(format.error(), message);
  }
  EXPECT_TRUE(is_raw_extension("iiq"));
  EXPECT_FALSE(is_raw_extension("tif"));
  EXPECT_FALSE(is_raw_extension(""));
  EXPECT_EQ(mime_type(SourceFormat::kHeif), "image/heic");
  EXPECT_EQ(mime_type(SourceFormat::kTiff), "image/tiff");
}

TEST(Format, StoredNamesRoundTrip) {
  for (const auto format : {SourceFormat::kJpeg, SourceFormat::kPng, SourceFormat::kGif,
                            SourceFormat::kWebP, SourceFormat::kTiff, SourceFormat::kHeif}) {
    EXPECT_EQ(format_from_name(format_name(format)), format) << format_name(format);
  }
  // The round trip would still pass if a name changed in both directions at once, so literal
  // spellings are checked too.
  EXPECT_EQ(format_name(SourceFormat::kJpeg), "jpeg");
  EXPECT_EQ(format_name(SourceFormat::kHeif), "heif");
  // File extensions, MIME subtypes and other letter cases are not stored names, even where they
  // mean the same format.
  for (const char* other : {"jpg", "JPEG", "heic", ""})
    EXPECT_EQ(format_from_name(other), std::nullopt);
}

}  // namespace
}  // namespace lumeno::image
