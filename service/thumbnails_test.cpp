// Thumbnails and previews: upright by the EXIF orientation (HEIF: by its container), bounded on the
// longest side but never enlarged, cached after the first request, made once however many ask at
// the same time, and no cached file for bytes that do not decode or a file deleted; header sizes
// upright like the thumbnails.
#include "thumbnails.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <latch>
#include <memory>
#include <thread>
#include <vector>

#include <libheif/heif.h>

#include "image/colour.hpp"
#include "image/decode.hpp"
#include "image/fixtures.hpp"
#include "image/jpeg_encode.hpp"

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
  lumeno::image::RgbImage image(w, h);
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
  return *lumeno::image::encode_jpeg_with_exif(image, 90, exif);
}

template <auto Free>
struct HeifFree {
  template <typename T>
  void operator()(T* p) const {
    Free(p);
  }
};
using HeifContext = std::unique_ptr<heif_context, HeifFree<heif_context_free>>;
using HeifEncoder = std::unique_ptr<heif_encoder, HeifFree<heif_encoder_release>>;
using HeifImage = std::unique_ptr<heif_image, HeifFree<heif_image_release>>;
using HeifHandle = std::unique_ptr<heif_image_handle, HeifFree<heif_image_handle_release>>;
using HeifOptions = std::unique_ptr<heif_encoding_options, HeifFree<heif_encoding_options_free>>;

// A grey HEIC stored `w` x `h`, with `orientation` written as the container's rotation boxes.
void writeHeic(const fs::path& path, int w, int h, heif_orientation orientation) {
  HeifContext ctx(heif_context_alloc());
  heif_encoder* rawEncoder = nullptr;
  ASSERT_EQ(heif_context_get_encoder_for_format(ctx.get(), heif_compression_HEVC, &rawEncoder).code,
            heif_error_Ok);
  HeifEncoder encoder(rawEncoder);
  heif_image* rawImage = nullptr;
  heif_image_create(w, h, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &rawImage);
  HeifImage image(rawImage);
  heif_image_add_plane(image.get(), heif_channel_interleaved, w, h, 8);
  int stride = 0;
  std::uint8_t* plane = heif_image_get_plane(image.get(), heif_channel_interleaved, &stride);
  ASSERT_NE(plane, nullptr);
  std::fill(plane, plane + static_cast<std::ptrdiff_t>(stride) * h, std::uint8_t{128});
  HeifOptions options(heif_encoding_options_alloc());
  options->image_orientation = orientation;
  heif_image_handle* rawHandle = nullptr;
  const auto encoded =
      heif_context_encode_image(ctx.get(), image.get(), encoder.get(), options.get(), &rawHandle);
  HeifHandle handle(rawHandle);
  ASSERT_EQ(encoded.code, heif_error_Ok) << encoded.message;
  ASSERT_EQ(heif_context_write_to_file(ctx.get(), path.c_str()).code, heif_error_Ok);
}

lumeno::image::RgbaImage decode(const fs::path& path) {
  auto src = lumeno::image::decode_for_transform(path.string(), lumeno::image::SourceFormat::kJpeg);
  EXPECT_TRUE(src.has_value());
  return *src->read_all();
}

TEST_F(Thumbnails, UprightBoundedAndCached) {
  // Stored 1000 x 600 and turned a quarter clockwise for display: upright it is 600 x 1000, with
  // the red half on top. The thumbnail is made from a decode at half size (500 x 300 stored).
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
    ASSERT_TRUE(made.has_value()) << made.error().message;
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

// A wide-gamut photo's thumbnail shows the colours the photo shows, not its stored numbers.
TEST_F(Thumbnails, WideGamutColoursAreConvertedToSrgb) {
  const Bytes wide = lumeno::image::testing::wide_gamut_profile();
  lumeno::image::RgbaImage image(640, 400);
  for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
    image.pixels[i] = 120, image.pixels[i + 1] = 160, image.pixels[i + 2] = 90;
    image.pixels[i + 3] = 255;
  }
  lumeno::image::JpegMetadata metadata;
  metadata.icc = wide;
  const auto source = write("wide", *lumeno::image::encode_flattened_jpeg(image, 95, metadata));
  lumeno::image::RgbaImage want(1, 1);
  std::copy_n(image.pixels.begin(), 4, want.pixels.begin());
  lumeno::image::convert_to_srgb(want, wide);
  ASSERT_GT(std::abs(want.pixels[0] - 120), 10);

  auto made = cachedVariant(source, "jpeg", Variant::Thumbnail, dir_ / "thumbnail.jpg");
  ASSERT_TRUE(made.has_value()) << made.error().message;
  auto thumb =
      lumeno::image::decode_for_transform(made->string(), lumeno::image::SourceFormat::kJpeg);
  ASSERT_TRUE(thumb.has_value()) << thumb.error();
  const auto srgb = lumeno::image::srgb_profile();
  EXPECT_TRUE(std::ranges::equal(thumb->icc, srgb));
  const auto pixels = *thumb->read_all();
  const auto* p = pixels.row(pixels.height / 2) + std::size_t{pixels.width / 2} * 4;
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(p[c], want.pixels[static_cast<std::size_t>(c)], 3);
}

// The size recorded at upload is the one the viewer shows, so it must be upright like the
// thumbnail made from the same file.
TEST_F(Thumbnails, HeifSizeIsUprightLikeItsThumbnail) {
  if (heif_have_encoder_for_format(heif_compression_HEVC) == 0) {
    GTEST_SKIP() << "libheif has no HEVC encoder here";
  }
  struct Case {
    heif_orientation orientation;
    std::pair<std::uint32_t, std::uint32_t> upright;
  };
  for (const auto& c :
       {Case{heif_orientation_normal, {64, 40}}, Case{heif_orientation_rotate_90_cw, {40, 64}}}) {
    const auto source = dir_ / "photo.heic";
    ASSERT_NO_FATAL_FAILURE(writeHeic(source, 64, 40, c.orientation));
    ASSERT_EQ(detectImageFormat(source, "image/heic"), "heif");
    EXPECT_EQ(headerSize(source, "heif"), c.upright) << c.orientation;
    const auto cached = dir_ / ("thumb-" + std::to_string(c.orientation) + ".jpg");
    auto made = cachedVariant(source, "heif", Variant::Thumbnail, cached);
    ASSERT_TRUE(made.has_value()) << made.error().message;
    const auto image = decode(*made);
    EXPECT_EQ(std::pair(image.width, image.height), c.upright) << c.orientation;
  }
  // A declared HEIC whose container does not parse has no size, so no image format either.
  const Bytes ftypOnly = {0, 0, 0, 24, 'f', 't', 'y', 'p', 'h', 'e', 'i', 'c', 0, 0, 0, 0};
  EXPECT_EQ(headerSize(write("broken.heic", ftypOnly), "heif"), std::nullopt);
}

TEST_F(Thumbnails, NothingCachedForBytesThatDoNotDecode) {
  Bytes garbage = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0};
  garbage.resize(200, 0x42);
  // A whole header and half the picture: the failure comes while decoding at a reduced scale.
  Bytes cut = halvesJpeg(1000, 600, 6);
  cut.resize(cut.size() / 2);
  struct Case {
    const char* what;
    Bytes bytes;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> size;
  };
  const Case cases[] = {{"garbage after the marker", garbage, std::nullopt},
                        {"cut in half", cut, std::pair(600u, 1000u)}};
  for (const auto& c : cases) {
    const auto source = write("broken", c.bytes);
    ASSERT_EQ(detectImageFormat(source, "image/jpeg"), "jpeg") << c.what;
    EXPECT_EQ(headerSize(source, "jpeg"), c.size) << c.what;
    for (const auto variant : {Variant::Thumbnail, Variant::Preview}) {
      const auto cached = dir_ / (std::string(variantName(variant)) + ".jpg");
      EXPECT_FALSE(cachedVariant(source, "jpeg", variant, cached).has_value()) << c.what;
      EXPECT_FALSE(fs::exists(cached)) << c.what;
    }
  }
}

TEST_F(Thumbnails, SimultaneousAsksMakeTheImageOnce) {
  const auto source = write("photo", halvesJpeg(2400, 1600, 1));
  const auto cached = dir_ / "thumbnail.jpg";
  const auto before = rendersStarted();
  constexpr int kRequests = 6;
  std::latch start(kRequests + 1);
  std::vector<std::expected<fs::path, NotMade>> answers(kRequests + 1);
  std::vector<std::thread> askers;
  for (int i = 0; i <= kRequests; ++i) {
    // The last one is background work, which never waits for anyone else's making.
    const auto priority = i == kRequests ? Priority::Background : Priority::Request;
    askers.emplace_back([&, i, priority] {
      start.arrive_and_wait();
      answers[static_cast<std::size_t>(i)] =
          cachedVariant(source, "jpeg", Variant::Thumbnail, cached, priority);
    });
  }
  for (auto& asker : askers) asker.join();
  EXPECT_EQ(rendersStarted() - before, 1u);
  for (int i = 0; i < kRequests; ++i) {
    EXPECT_EQ(answers[static_cast<std::size_t>(i)], cached) << i;
  }
  const auto& background = answers.back();
  EXPECT_TRUE(background == cached || background.error().why == NotMade::Why::BeingMade);
}

TEST_F(Thumbnails, NothingKeptForAFileDeletedFirst) {
  const auto cached = dir_ / "thumbnail.jpg";
  for (const auto priority : {Priority::Request, Priority::Background}) {
    const auto made = cachedVariant(dir_ / "deleted", "jpeg", Variant::Thumbnail, cached, priority);
    ASSERT_FALSE(made.has_value());
    EXPECT_EQ(made.error().why, NotMade::Why::SourceGone);
    EXPECT_FALSE(fs::exists(cached));
  }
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
