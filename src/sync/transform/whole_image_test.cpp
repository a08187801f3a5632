// check_whole_image over a table: each format whole, cut at half and at a few bytes, foreign
// bytes under its name, an empty file, and the trailers cameras add after a JPEG's end.
#include "sync/transform/whole_image.hpp"

#include <gtest/gtest.h>

#include <png.h>

#include "image/fixtures.hpp"

namespace lumeno::sync {
namespace {

namespace testing = image::testing;
using image::SourceFormat;
using testing::Bytes;

// Gives each test a directory named after it and boils a check down to one string, so that
// verdicts compare as plain text. googletest builds a fresh fixture for each test, so dir is set
// anew each time.
class WholeImage : public ::testing::Test {
 protected:
  std::filesystem::path dir =
      testing::temp_dir(::testing::UnitTest::GetInstance()->current_test_info()->name());
  std::string at(const std::string& name) const { return (dir / name).string(); }
  std::string write(const std::string& name, const Bytes& bytes) const {
    testing::write_file(dir / name, bytes);
    return at(name);
  }
  // The check's message, or "" for a whole image.
  static std::string verdict(const std::string& path, SourceFormat format) {
    auto r = check_whole_image(path, format);
    return r ? "" : r.error();
  }
};

TEST_F(WholeImage, WholeFilesPassAndCutOrForeignOnesSayWhy) {
  const auto img = testing::make_image(64, 48, testing::photo_like);
  struct Format {
    std::string name;
    SourceFormat format;
    std::string kind;
  };
  std::vector<Format> formats = {{"a.jpg", SourceFormat::kJpeg, "JPEG"},
                                 {"a.png", SourceFormat::kPng, "PNG"},
                                 {"a.webp", SourceFormat::kWebP, "WebP"},
                                 {"a.gif", SourceFormat::kGif, "GIF"}};
  testing::JpegOptions progressive;
  progressive.exif = testing::exif_block(6);
  testing::write_jpeg(at("a.jpg"), img, progressive);
  testing::write_png(at("a.png"), img, PNG_COLOR_TYPE_RGB);
  testing::write_webp(at("a.webp"), img);
  testing::write_gif(at("a.gif"), testing::make_image(12, 10, testing::photo_like));
  // HEIF joins the table only where an encoder is available; elsewhere this test passes without
  // it.
  if (testing::heic_encoder_available()) {
    testing::write_heic(at("a.heic"), img);
    formats.push_back({"a.heic", SourceFormat::kHeif, "HEIF"});
  }
  for (const auto& [name, format, kind] : formats) {
    const auto whole = testing::read_file(dir / name);
    EXPECT_EQ(verdict(at(name), format), "") << name;
    // Three bytes less hits just the ending: JPEG's marker, part of PNG's 12-byte IEND chunk, the
    // length WebP declares, GIF's trailer. For GIF, a cut is noticed only if the new last byte is
    // not 0x3B, which depends on the fixture picture.
    for (const std::size_t keep : {whole.size() / 2, whole.size() - 3}) {
      const auto cut = write(
          "cut-" + name, Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(keep)));
      EXPECT_TRUE(verdict(cut, format).starts_with(cut + " is cut short: "))
          << verdict(cut, format);
    }
    // 200 bytes are more than any of the header reads asks for, so the verdict comes from the
    // wrong bytes and not from missing ones.
    const auto foreign = write("text-" + name, Bytes(200, 'x'));
    EXPECT_TRUE(verdict(foreign, format).starts_with(foreign + " is not a " + kind + " image: "))
        << verdict(foreign, format);
    const auto empty = write("empty-" + name, {});
    EXPECT_EQ(verdict(empty, format), empty + " is empty");
  }
  // The declared format decides, not the contents: a whole PNG fails as a JPEG on its first byte,
  // 0x89.
  EXPECT_EQ(verdict(at("a.png"), SourceFormat::kJpeg),
            at("a.png") + " is not a JPEG image: it does not start with a JPEG header");
  EXPECT_EQ(verdict(at("missing.jpg"), SourceFormat::kJpeg),
            "cannot open " + at("missing.jpg") + ": No such file or directory");
}

TEST_F(WholeImage, JpegEndsAtItsEndMarkerWhateverFollows) {
  auto jpeg = testing::encode_jpeg(testing::make_image(64, 48, testing::photo_like));
  // A camera's trailer after the end marker, and the two-byte tags the upload tests add.
  Bytes trailed = jpeg;
  // The trailer is longer than one 256 KiB read block and holds no FF, so a pass can only come
  // from the end marker before it.
  trailed.insert(trailed.end(), 300000, 0x5A);
  EXPECT_EQ(verdict(write("trailer.jpg", trailed), SourceFormat::kJpeg), "");
  // An end marker inside a header segment (an EXIF thumbnail's) is not the image's end.
  const auto thumb = testing::encode_jpeg(testing::make_image(8, 8, testing::photo_like));
  Bytes app1 = {0xFF, 0xE1, 0, 0, 'E', 'x', 'i', 'f', 0, 0};
  app1.insert(app1.end(), thumb.begin(), thumb.end());
  // The segment length leaves out the two marker bytes. With a 700-byte thumbnail, app1 has 710
  // bytes and the length is 708, stored as 02 C4, so the walk steps over the thumbnail and its FF
  // D9.
  app1[2] = static_cast<std::uint8_t>((app1.size() - 2) >> 8);
  app1[3] = static_cast<std::uint8_t>(app1.size() - 2);
  Bytes with_thumb(jpeg.begin(), jpeg.begin() + 2);
  with_thumb.insert(with_thumb.end(), app1.begin(), app1.end());
  // Dropping the last 2000 bytes removes the real end marker. The picture must encode to enough
  // bytes that the start of its scan survives, or the message would be the one about image data.
  with_thumb.insert(with_thumb.end(), jpeg.begin() + 2, jpeg.end() - 2000);
  const auto cut = write("thumb.jpg", with_thumb);
  EXPECT_EQ(verdict(cut, SourceFormat::kJpeg),
            cut + " is cut short: it ends before its end marker");
  // Forty bytes stop before the scan data, so the segment walk runs out first and gives the other
  // message.
  const auto headers_only = write("head.jpg", Bytes(jpeg.begin(), jpeg.begin() + 40));
  EXPECT_EQ(verdict(headers_only, SourceFormat::kJpeg),
            headers_only + " is cut short: it ends before its image data");
}

}  // namespace
}  // namespace lumeno::sync
