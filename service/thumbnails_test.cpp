// Thumbnails and previews: upright by the EXIF orientation, bounded on the longest side but never
// enlarged, cached after the first request, and no cached file for bytes that do not decode.
#include "thumbnails.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "sync/transform/decode.hpp"
#include "sync/transform/jpeg_encode.hpp"

namespace svc::thumbs {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

class Thumbnails : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("lumeno-thumbs-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path write(const std::string& name, const Bytes& bytes) {
    const auto path = dir_ / name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path;
  }

  fs::path dir_;
};

// A big-endian TIFF block with one entry: the orientation.
Bytes orientationExif(std::uint16_t orientation) {
  return {'M',
          'M',
          0,
          42,
          0,
          0,
          0,
          8,  // header, first directory at 8
          0,
          1,  // one entry
          0x01,
          0x12,
          0,
          3,
          0,
          0,
          0,
          1,  // 0x0112 SHORT x 1
          static_cast<std::uint8_t>(orientation >> 8),
          static_cast<std::uint8_t>(orientation),
          0,
          0,
          0,
          0,
          0,
          0};  // no next directory
}

// Left half red, right half blue, stored `w` x `h`.
Bytes halvesJpeg(std::uint32_t w, std::uint32_t h, std::uint16_t orientation) {
  lumeno::sync::RgbImage image(w, h);
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      auto* px = image.row(y) + std::size_t{x} * 3;
      const bool left = x < w / 2;
      px[0] = left ? 220 : 20;
      px[1] = 20;
      px[2] = left ? 20 : 220;
    }
  }
  const auto exif = orientationExif(orientation);
  return *lumeno::sync::encode_jpeg_with_exif(image, 90, exif);
}

lumeno::sync::RgbaImage decode(const fs::path& path) {
  auto src = lumeno::sync::decode_for_transform(path.string(), lumeno::sync::SourceFormat::kJpeg);
  EXPECT_TRUE(src.has_value());
  return *src->read_all();
}

TEST_F(Thumbnails, UprightBoundedAndCached) {
  // Stored 1000 x 600 and turned a quarter clockwise for display: upright it is 600 x 1000, with
  // the red half on top.
  const auto source = write("photo", halvesJpeg(1000, 600, 6));
  ASSERT_EQ(detectImageFormat(source, "image/jpeg"), "jpeg");
  EXPECT_EQ(headerSize(source, "jpeg"), std::pair(600u, 1000u));

  struct Case {
    Variant variant;
    std::uint32_t w, h;
  };
  for (const auto& c : {Case{Variant::Thumbnail, 288, 480}, Case{Variant::Preview, 600, 1000}}) {
    const auto cached = dir_ / (std::string(variantName(c.variant)) + ".jpg");
    auto made = cachedVariant(source, "jpeg", c.variant, cached);
    ASSERT_TRUE(made.has_value()) << made.error();
    const auto image = decode(*made);
    EXPECT_EQ(std::pair(image.width, image.height), std::pair(c.w, c.h));
    const auto* top = image.row(c.h / 8) + std::size_t{c.w / 2} * 4;
    const auto* bottom = image.row(c.h - c.h / 8) + std::size_t{c.w / 2} * 4;
    EXPECT_GT(top[0], 150);
    EXPECT_LT(top[2], 100);
    EXPECT_GT(bottom[2], 150);
    EXPECT_LT(bottom[0], 100);

    // The second request reads the cached file, even when the source has gone.
    const auto first = fs::last_write_time(*made);
    fs::rename(source, dir_ / "moved");
    EXPECT_EQ(cachedVariant(source, "jpeg", c.variant, cached), cached);
    EXPECT_EQ(fs::last_write_time(cached), first);
    fs::rename(dir_ / "moved", source);
  }
}

TEST_F(Thumbnails, NothingCachedForBytesThatDoNotDecode) {
  Bytes broken = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0};
  broken.resize(200, 0x42);
  const auto source = write("broken", broken);
  ASSERT_EQ(detectImageFormat(source, "image/jpeg"), "jpeg");
  EXPECT_EQ(headerSize(source, "jpeg"), std::nullopt);
  const auto cached = dir_ / "thumbnail.jpg";
  EXPECT_FALSE(cachedVariant(source, "jpeg", Variant::Thumbnail, cached).has_value());
  EXPECT_FALSE(fs::exists(cached));
}

TEST_F(Thumbnails, FormatsFromTheLeadingBytes) {
  const Bytes heif = {0, 0, 0, 24, 'f', 't', 'y', 'p', 'h', 'e', 'i', 'c', 0, 0, 0, 0};
  const Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13};
  struct Case {
    const char* what;
    Bytes bytes;
    const char* mime;
    std::optional<std::string> format;
  };
  const Case cases[] = {
      {"png named jpeg", png, "image/jpeg", "png"},
      {"heif declared", heif, "image/heic", "heif"},
      {"heif undeclared", heif, "video/mp4", std::nullopt},
      {"text", Bytes{'h', 'e', 'l', 'l', 'o'}, "image/jpeg", std::nullopt},
      {"empty", Bytes{}, "image/jpeg", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(detectImageFormat(write("f", c.bytes), c.mime), c.format) << c.what;
  }
  EXPECT_EQ(detectImageFormat(dir_ / "missing", "image/jpeg"), std::nullopt);
}

}  // namespace
}  // namespace svc::thumbs
