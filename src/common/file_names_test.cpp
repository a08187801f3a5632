// File-name rules: final component, extension and stem, including the odd names.
#include <gtest/gtest.h>

#include "common/file_names.hpp"

namespace lumeno {
namespace {

TEST(Names, ComponentExtensionStem) {
  struct Case {
    const char* path;
    const char* component;
    std::optional<std::string> ext;
    const char* stem;
  };
  // In "b.tar.GZ" the last dot is at index 5, which gives "gz" and "b.tar". "archive." ends in its
  // dot, so its extension is present but empty, while "README" has none at all.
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
    // The rows share the three checks below, so a failure needs the path to tell which row it came
    // from.
    SCOPED_TRACE(c.path);
    EXPECT_EQ(final_component(c.path), c.component);
    // Comparing whole optionals keeps an empty extension distinct from a missing one.
    EXPECT_EQ(extension_of(c.path), c.ext);
    EXPECT_EQ(file_stem(c.path), c.stem);
  }
}

}  // namespace
}  // namespace lumeno
