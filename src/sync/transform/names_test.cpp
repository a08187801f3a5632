// File-name rules and the format table: final component, extension, stem, source_format.
#include <gtest/gtest.h>

#include "sync/transform/format.hpp"
#include "sync/transform/names.hpp"

namespace lumeno::sync {
namespace {

// Checks the file-name rules and the format choice built on extensions, using tables of paths and
// expected results. Each row of the first table runs one path through all three name functions, so
// their answers are pinned together. The second test covers accepted extensions, the exact refusal
// messages and two MIME types.
TEST(Names, ComponentExtensionStem) {
  struct Case {
    const char* path;
    const char* component;
    // nullopt and "" differ: "README" has no extension, while "archive." has an empty one.
    std::optional<std::string> ext;
    const char* stem;
  };
  // A trailing slash is ignored, so "dir/photo.JPG/" still names photo.JPG, but "/" and "a/.."
  // have no final component and give empty results.
  const Case cases[] = {
      {"/photos/IMG_0042.HEIC", "IMG_0042.HEIC", "heic", "IMG_0042"},
      {"a/b.tar.GZ", "b.tar.GZ", "gz", "b.tar"},
      {".bashrc", ".bashrc", std::nullopt, ".bashrc"},  // only dot first: all stem
      {"dir/.hidden.jpg", ".hidden.jpg", "jpg", ".hidden"},
      {"archive.", "archive.", "", "archive"},
      {"README", "README", std::nullopt, "README"},
      {"dir/photo.JPG/", "photo.JPG", "jpg", "photo"},
      {"dir/x.Ünï.PNG", "x.Ünï.PNG", "png", "x.Ünï"},
      {"f.ÄB", "f.ÄB", "Äb", "f"},  // ASCII-only lower-casing
      {"/", "", std::nullopt, ""},
      {"a/..", "", std::nullopt, ""},
      {"", "", std::nullopt, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(final_component(c.path), c.component);
    EXPECT_EQ(extension_of(c.path), c.ext);
    EXPECT_EQ(file_stem(c.path), c.stem);
  }
}

TEST(Names, SourceFormatTable) {
  const std::pair<const char*, SourceFormat> ok[] = {
      {"IMG.HEIC", SourceFormat::kHeif},   {"IMG.heif", SourceFormat::kHeif},
      {"photo.JPEG", SourceFormat::kJpeg}, {"a.jpg", SourceFormat::kJpeg},
      {"scan.TIF", SourceFormat::kTiff},   {"b.tiff", SourceFormat::kTiff},
      {"c.png", SourceFormat::kPng},       {"d.gif", SourceFormat::kGif},
      {"e.WebP", SourceFormat::kWebP},
  };
  for (const auto& [path, format] : ok) EXPECT_EQ(source_format(path), format) << path;
  // Messages show the lower-cased extension, X.CR2 as ".cr2"; a missing and an empty extension
  // both end in a bare dot.
  const std::pair<const char*, const char*> refused[] = {
      {"raw.dng", "unsupported image format: .dng"},
      {"notes.txt", "unsupported image format: .txt"},
      {"README", "unsupported image format: ."},
      {"archive.", "unsupported image format: ."},
      {"X.CR2", "unsupported image format: .cr2"},
  };
  for (const auto& [path, message] : refused) EXPECT_EQ(source_format(path).error(), message);
  // .heic and .heif share one enum value, so both report image/heic.
  EXPECT_EQ(mime_type(SourceFormat::kHeif), "image/heic");
  EXPECT_EQ(mime_type(SourceFormat::kTiff), "image/tiff");
}

}  // namespace
}  // namespace lumeno::sync
