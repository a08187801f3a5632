// decode_within: the reduced size each format decodes at for a bound, and that the picture made
// from it through upright_within has the size and content of the one made from a full decode,
// in every orientation; damaged files still end in a message.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include <fmt/format.h>

#include "image/decode.hpp"
#include "image/fixtures.hpp"
#include "image/upright.hpp"

namespace lumeno::image {
namespace {

using testing::Bytes;
using testing::Rgba;

class DecodeWithin : public ::testing::Test {
 protected:
  std::filesystem::path dir =
      testing::temp_dir(::testing::UnitTest::GetInstance()->current_test_info()->name());
  std::string at(const std::string& name) const { return (dir / name).string(); }
};

// Gradients across the whole picture and hard edges every 64 pixels: nothing finer than the
// 1/8 scale keeps, so a reduced decode and a full one agree up to resampling.
testing::PixelFn smooth(std::uint32_t w, std::uint32_t h) {
  return [w, h](std::uint32_t x, std::uint32_t y) {
    return Rgba{static_cast<std::uint8_t>(x * 255 / w), static_cast<std::uint8_t>(y * 255 / h),
                static_cast<std::uint8_t>(((x / 64 + y / 64) % 2) != 0 ? 220 : 30), 255};
  };
}

double mean_abs_diff(const RgbaImage& a, const RgbaImage& b) {
  double sum = 0;
  for (std::size_t i = 0; i < a.pixels.size(); ++i) {
    if (i % 4 != 3) sum += std::abs(int{a.pixels[i]} - int{b.pixels[i]});
  }
  return sum / static_cast<double>(a.pixels.size() / 4 * 3);
}

// The picture within `edge` made from decode_within's rows, and the rows' size.
struct Made {
  RowSize rows;
  RgbaImage image;
};
Made within(const std::string& path, SourceFormat format, std::uint32_t edge) {
  auto src = decode_within(path, format, edge);
  EXPECT_TRUE(src.has_value()) << src.error();
  if (!src) return {};
  const RowSize rows{src->width, src->height};
  auto image = upright_within(*src, edge);
  EXPECT_TRUE(image.has_value()) << image.error();
  if (!image) return {};
  return {rows, std::move(*image)};
}

RgbaImage from_full_decode(const std::string& path, SourceFormat format, std::uint32_t edge) {
  auto src = decode_for_transform(path, format);
  EXPECT_TRUE(src.has_value()) << src.error();
  if (!src) return {};
  auto image = upright_within(*src, edge);
  EXPECT_TRUE(image.has_value()) << image.error();
  return image ? std::move(*image) : RgbaImage{};
}

void expect_like_full_decode(const Made& made, const RgbaImage& full, const std::string& what) {
  ASSERT_EQ(std::pair(made.image.width, made.image.height), std::pair(full.width, full.height))
      << what;
  EXPECT_LT(mean_abs_diff(made.image, full), 3.0) << what;
}

TEST_F(DecodeWithin, JpegDecodesAtTheSmallestEighthStillReachingTheEdge) {
  // 1001 x 667 at M/8 is ceil(1001 M / 8) x ceil(667 M / 8).
  const auto img = testing::make_image(1001, 667, smooth(1001, 667));
  struct Case {
    std::uint32_t edge;
    std::uint16_t orientation;
    testing::JpegColour colour;
    RowSize rows;
  };
  using enum testing::JpegColour;
  const Case cases[] = {
      {100, 1, kRgb, {126, 84}},     // 1/8
      {126, 6, kRgb, {126, 84}},     // 1/8 reaches the edge exactly
      {127, 3, kRgb, {251, 167}},    // 2/8
      {480, 8, kRgb, {501, 334}},    // 4/8: 3/8 would be 376
      {480, 1, kCmyk, {501, 334}},   // CMYK rows go through their own conversion
      {1000, 5, kRgb, {1001, 667}},  // 8/8: nothing smaller reaches it
      {5000, 1, kRgb, {1001, 667}},  // never enlarged
  };
  for (const auto& c : cases) {
    const std::string what = fmt::format("edge {} orientation {}", c.edge, c.orientation);
    const auto path = at(fmt::format("o{}-{}.jpg", c.orientation, static_cast<int>(c.colour)));
    testing::write_jpeg(path, img,
                        {.quality = 92,
                         .subsample = true,
                         .exif = testing::exif_block(c.orientation),
                         .colour = c.colour});
    const auto made = within(path, SourceFormat::kJpeg, c.edge);
    EXPECT_EQ(std::pair(made.rows.width, made.rows.height), std::pair(c.rows.width, c.rows.height))
        << what;
    expect_like_full_decode(made, from_full_decode(path, SourceFormat::kJpeg, c.edge), what);
  }
}

TEST_F(DecodeWithin, DamagedJpegEndsInTheDecodersMessage) {
  const auto jpeg = testing::encode_jpeg(testing::make_image(1001, 667, smooth(1001, 667)));
  struct Case {
    const char* what;
    std::size_t keep;
  };
  for (const auto& c :
       {Case{"cut in the middle", jpeg.size() / 2}, Case{"cut near the end", jpeg.size() - 20}}) {
    testing::write_file(at("cut.jpg"),
                        Bytes(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(c.keep)));
    auto src = decode_within(at("cut.jpg"), SourceFormat::kJpeg, 100);
    ASSERT_TRUE(src.has_value()) << c.what << ": " << src.error();  // the header is whole
    EXPECT_EQ(src->width, 126u) << c.what;
    const auto image = upright_within(*src, 100);
    ASSERT_FALSE(image.has_value()) << c.what;
    EXPECT_TRUE(image.error().starts_with("cannot decode " + at("cut.jpg") + ": "))
        << image.error();
  }
}

TEST_F(DecodeWithin, HeifTakesAStoredThumbnailOnlyWhenItFits) {
  if (!testing::heic_encoder_available()) GTEST_SKIP() << "libheif has no HEVC encoder here";
  const auto img = testing::make_image(640, 480, smooth(640, 480));
  const auto portrait = resize_lanczos3(img, 480, 640);
  testing::write_heic(at("thumb.heic"), img, std::nullopt, &img, 320);
  testing::write_heic(at("turned.heic"), img, std::nullopt, &portrait, 320);
  testing::write_heic(at("none.heic"), img);
  struct Case {
    const char* file;
    std::uint32_t edge;
    RowSize rows;
  };
  const Case cases[] = {
      {"thumb.heic", 300, {320, 240}},   // the thumbnail reaches the edge
      {"thumb.heic", 320, {320, 240}},   // exactly
      {"thumb.heic", 321, {640, 480}},   // too small: the picture itself
      {"turned.heic", 200, {640, 480}},  // the other way round: never taken
      {"none.heic", 200, {640, 480}},
  };
  for (const auto& c : cases) {
    const std::string what = fmt::format("{} at {}", c.file, c.edge);
    const auto made = within(at(c.file), SourceFormat::kHeif, c.edge);
    EXPECT_EQ(std::pair(made.rows.width, made.rows.height), std::pair(c.rows.width, c.rows.height))
        << what;
    expect_like_full_decode(made, from_full_decode(at(c.file), SourceFormat::kHeif, c.edge), what);
  }
}

// libwebp scales a still picture while decoding, to twice the bound; the result is the full
// decode's within rounding.
TEST_F(DecodeWithin, WebPScalesWhileDecoding) {
  const auto img = testing::make_image(1200, 800, smooth(1200, 800));
  testing::write_webp(at("a.webp"), img);
  const auto full = from_full_decode(at("a.webp"), SourceFormat::kWebP, 200);
  const auto made = within(at("a.webp"), SourceFormat::kWebP, 200);
  EXPECT_EQ(std::pair(made.rows.width, made.rows.height), std::pair(400u, 267u));
  expect_like_full_decode(made, full, "webp within 200");
  const auto near = within(at("a.webp"), SourceFormat::kWebP, 700);
  EXPECT_EQ(std::pair(near.rows.width, near.rows.height), std::pair(1200u, 800u));
}

// Beyond the pixel cap the cap holds for the rows as decoded: a 100 MP JPEG at a quarter of its
// size is 6.3 MP, while one that the bound keeps at full size is still refused by its stored size.
TEST_F(DecodeWithin, PixelCapHoldsForTheDecodedRows) {
  testing::write_large_jpeg(at("big.jpg"), 12'000, 8'400);
  const struct { std::uint32_t edge, w, h; } shrunk[] = {{2160, 3000, 2100}, {6480, 7500, 5250}};
  for (const auto& c : shrunk) {
    for (const auto decode : {&decode_within, &decode_beyond_cap_within}) {
      auto src = decode(at("big.jpg"), SourceFormat::kJpeg, c.edge);
      ASSERT_TRUE(src) << src.error();
      EXPECT_EQ(std::pair(src->width, src->height), std::pair(c.w, c.h));
      EXPECT_EQ(std::pair(src->stored_width, src->stored_height), std::pair(12'000u, 8'400u));
    }
  }
  const auto too_large = at("big.jpg") + " is too large to process (12000x8400 pixels)";
  EXPECT_EQ(decode_within(at("big.jpg"), SourceFormat::kJpeg, 11'000).error(), too_large);
  EXPECT_EQ(decode_beyond_cap_within(at("big.jpg"), SourceFormat::kJpeg, 11'000).error(),
            too_large);
  EXPECT_EQ(decode_for_transform(at("big.jpg"), SourceFormat::kJpeg).error(), too_large);
  // Within the cap the transform's decode is the full one, however small the bound.
  testing::write_large_jpeg(at("small.jpg"), 1600, 1200);
  auto small = decode_beyond_cap_within(at("small.jpg"), SourceFormat::kJpeg, 100);
  ASSERT_TRUE(small) << small.error();
  EXPECT_EQ(std::pair(small->width, small->height), std::pair(1600u, 1200u));
}

}  // namespace
}  // namespace lumeno::image
