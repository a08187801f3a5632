// Tests of the name-only rules: extension classes, MIME types and junk names, plus the lossy text
// conversion and White_Space trimming those names and server answers go through.
#include "sync/classify.hpp"

#include <gtest/gtest.h>

#include "image/format.hpp"
#include "sync/text.hpp"

namespace lumeno::sync {
namespace {

// A RAW build offers RAW and TIFF files for conversion, with the type each one is.
TEST(ClassifyExtension, ConvertedTypesOfARawBuild) {
  // The first element spells out std::pair so that the list's element type can be deduced; the
  // braced ones after it take that type.
  for (const auto& [extension, mime] : {std::pair{"tif", "image/tiff"},
                                        {"tiff", "image/tiff"},
                                        {"dng", "image/x-adobe-dng"},
                                        {"cr3", "image/x-raw"},
                                        {"iiq", "image/x-raw"}}) {
    // The expectation follows the build flag, so the same test holds in both kinds of build: with
    // RAW support each type must match, without it each extension must give nothing.
    EXPECT_EQ(converted_mime_type(extension),
              image::kRawBuild ? std::optional<std::string_view>(mime) : std::nullopt)
        << extension;
  }
  // Photo extensions give nothing even in a RAW build, because they are uploaded as they are. The
  // two functions must never both answer for one extension.
  for (const auto* other : {"jpg", "heic", "txt", ""}) {
    EXPECT_EQ(converted_mime_type(other), std::nullopt) << other;
  }
}

// A null mime marks an extension for which photo_mime_type must give nothing. "JPG" and "jpg "
// land in kOther because the lookup neither lowers case nor trims; callers must pass the extension
// already lowercased.
TEST(ClassifyExtension, PhotoRawAndOther) {
  const struct {
    const char* extension;
    ExtensionClass expected;
    const char* mime;
  } cases[] = {
      {"jpg", ExtensionClass::kPhoto, "image/jpeg"},
      {"jpeg", ExtensionClass::kPhoto, "image/jpeg"},
      {"png", ExtensionClass::kPhoto, "image/png"},
      {"gif", ExtensionClass::kPhoto, "image/gif"},
      {"webp", ExtensionClass::kPhoto, "image/webp"},
      {"heic", ExtensionClass::kPhoto, "image/heic"},
      {"heif", ExtensionClass::kPhoto, "image/heic"},
      {"tif", ExtensionClass::kRawOrTiff, nullptr},
      {"tiff", ExtensionClass::kRawOrTiff, nullptr},
      {"cr2", ExtensionClass::kRawOrTiff, nullptr},
      {"cr3", ExtensionClass::kRawOrTiff, nullptr},
      {"nef", ExtensionClass::kRawOrTiff, nullptr},
      {"arw", ExtensionClass::kRawOrTiff, nullptr},
      {"dng", ExtensionClass::kRawOrTiff, nullptr},
      {"raf", ExtensionClass::kRawOrTiff, nullptr},
      {"orf", ExtensionClass::kRawOrTiff, nullptr},
      {"rw2", ExtensionClass::kRawOrTiff, nullptr},
      // The rest of LibRaw's formats are named too, rather than counted as not photos.
      {"pef", ExtensionClass::kRawOrTiff, nullptr},
      {"iiq", ExtensionClass::kRawOrTiff, nullptr},
      {"srw", ExtensionClass::kRawOrTiff, nullptr},
      {"3fr", ExtensionClass::kRawOrTiff, nullptr},
      {"x3f", ExtensionClass::kRawOrTiff, nullptr},
      {"txt", ExtensionClass::kOther, nullptr},
      {"", ExtensionClass::kOther, nullptr},
      {"JPG", ExtensionClass::kOther, nullptr},
      {"jpg ", ExtensionClass::kOther, nullptr},
      {"svg", ExtensionClass::kOther, nullptr},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(classify_extension(c.extension), c.expected) << c.extension;
    const auto mime = photo_mime_type(c.extension);
    if (c.mime) {
      // The fallback turns a missing type into a readable mismatch instead of a read of an empty
      // optional. The comparison is by content, since one side is a string_view.
      EXPECT_EQ(mime.value_or("none"), c.mime) << c.extension;
    } else {
      EXPECT_FALSE(mime) << c.extension;
    }
  }
}

// The kept names mark the edges of the rule: "thumbs.db.jpg" shows that litter names must match as
// a whole, "a.tmpx" that a partial-download extension must match to its end, and "tmp" that it
// needs a dot before it.
TEST(IsJunkName, DotFilesLitterAndPartialDownloads) {
  const struct {
    const char* name;
    bool junk;
  } cases[] = {
      {".hidden.jpg", true},
      {".DS_Store", true},
      {".ds_store", true},
      {"Thumbs.db", true},
      {"THUMBS.DB", true},
      {"desktop.ini", true},
      {"Desktop.INI", true},
      {"a.tmp", true},
      {"a.jpg.PART", true},
      {"x.download", true},
      {"f.jpg.crdownload", true},
      {"archive.", false},
      {"thumbs.db.jpg", false},
      {"photo.jpg", false},
      {"tmp", false},
      {"a.tmpx", false},
      {"noext", false},
      {"a.part.jpg", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_junk_name(c.name), c.junk) << c.name;
}

// Each bad stretch becomes U+FFFD, the bytes EF BF BD. E6 97 is a correct start of a three-byte
// character, so it is replaced once as a unit. C0 can never start a character, and A0 may not
// follow ED, nor 90 follow F4, so in those cases each byte is replaced on its own. Literals are
// split after an escape where a following letter such as b would be read as another hex digit.
TEST(LossyUtf8, ReplacesEachMaximalInvalidSubsequence) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"plain é 日本 😀", "plain é 日本 😀"},
      {"a\xFF"
       "b",
       "a\xEF\xBF\xBD"
       "b"},
      {"\xC3", "\xEF\xBF\xBD"},  // truncated at the end
      {"\xE6\x97"
       "x",
       "\xEF\xBF\xBD"
       "x"},                                     // truncated 3-byte: one replacement
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},  // overlong: each byte
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},                  // surrogate
      {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // above U+10FFFF
  };
  for (const auto& c : cases) EXPECT_EQ(lossy_utf8(c.in), c.out) << c.in;
}

TEST(TrimUnicodeSpace, TrimsWhiteSpacePropertyAtBothEnds) {
  EXPECT_EQ(trim_unicode_space("  AccessDenied \r\n"), "AccessDenied");
  // U+00A0 and U+3000 go from the front and U+2028 from the end, while the space between x and y
  // stays.
  EXPECT_EQ(trim_unicode_space("\xC2\xA0\xE3\x80\x80x y\xE2\x80\xA8"), "x y");
  // U+0085 is two bytes in UTF-8 and must go as a whole; a leftover half would be invalid text.
  EXPECT_EQ(trim_unicode_space("\xC2\x85"
                               "a\t\v\f"),
            "a");
  // Text made of white space alone trims to empty, the case where both ends meet.
  EXPECT_EQ(trim_unicode_space(" \n "), "");
  // U+200B shares its first two bytes, E2 80, with U+2028 trimmed above, so the trimming has to
  // look at the whole character and not just its lead bytes.
  EXPECT_EQ(trim_unicode_space("\xE2\x80\x8B"
                               "a"),
            "\xE2\x80\x8B"
            "a")
      << "zero width space stays";
}

}  // namespace
}  // namespace lumeno::sync
